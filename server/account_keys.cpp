/*
 * Keeps the public keys of the accounts in one text file, a quoted name and a quoted key to a
 * line, so an account with several keys has several lines. Adding a key reads the file under a
 * lock, appends a line and replaces the whole file; the login check scans the same lines without
 * taking that lock. Both compare parsed keys, not their text.
 */
#include "server/account_keys.h"

#include <vector>

#include "base/bounded_read.h"
#include "server/accounts.h"
#include "server/ssh_host_key.h"
#include "store/atomic_file.h"
#include "store/file_lock.h"
#include "store/game_data.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kLargestKeysFile = 16 * kMegabyte;
constexpr size_t kLargestPublicKey = 16 * kKilobyte;
constexpr const char* kKeysLock = "SSHKEYS.LCK";

struct KeyLine {
  std::string name, key;  // key: "TYPE BASE64"
};

// Also hands back the raw text, so that a rewrite keeps even the lines skipped here because they
// don't split into exactly two items. A missing file counts as empty.
std::vector<KeyLine> ReadKeyLines(const fs::path& dir, std::string& text) {
  text = ReadFileIfAny(dir / kAccountKeysFile, kLargestKeysFile).value_or("");
  std::vector<KeyLine> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::optional<std::vector<std::string>> items = SplitItems(line);
    if (items && items->size() == 2) lines.push_back({(*items)[0], (*items)[1]});
  }
  return lines;
}

// Null for a line without a space, with an unknown key type or with undecodable base64; callers
// take null as no match.
SshKey KeyOfLine(const std::string& line) {
  size_t space = line.find(' ');
  if (space == std::string::npos) return nullptr;
  ssh_key key = nullptr;
  enum ssh_keytypes_e type = ssh_key_type_from_name(line.substr(0, space).c_str());
  if (type == SSH_KEYTYPE_UNKNOWN ||
      ssh_pki_import_pubkey_base64(line.substr(space + 1).c_str(), type, &key) != SSH_OK)
    return nullptr;
  return SshKey(key);
}

std::string LineOfKey(ssh_key key) {
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) return "";
  std::string line = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + base64;
  // libssh allocated this string, so it is freed with libssh's own function once its text has been
  // copied.
  ssh_string_free_char(base64);
  return line;
}

}  // namespace

std::string AddAccountKey(const fs::path& dir, std::string_view name, const fs::path& keyFile) {
  BoundedRead read = ReadBoundedFile(keyFile, kLargestPublicKey);
  if (read.outcome == BoundedRead::kMissing) return keyFile.string() + ": no such file";
  if (read.outcome == BoundedRead::kRefused) return keyFile.string() + ": " + read.reason;
  // OpenSSH's form: TYPE BASE64 [COMMENT].
  std::string text = read.bytes;
  // For "ssh-ed25519 AAAA me" type is 11 and end is 16, which drops the comment. Without any
  // space, type + 1 wraps to 0 and the next line rejects the text.
  size_t type = text.find(' '), end = text.find_first_of(" \r\n", type + 1);
  SshKey key = type == std::string::npos ? nullptr : KeyOfLine(text.substr(0, end));
  if (!key || !ssh_key_is_public(key.get()) || ssh_key_is_private(key.get()))
    return keyFile.string() + ": not a public key in OpenSSH's form (TYPE BASE64 COMMENT)";
  std::optional<Account> account = FindAccount(dir, name);
  if (!account) return "no account \"" + std::string(name) + "\"";
  // Taken before the file is read and kept until the return; otherwise two adds at once could each
  // write back a copy lacking the other's key.
  FileLock lock(dir / kKeysLock, LockWait{.pause = {}, .limit = std::chrono::seconds(5)});
  RemoveLeftoverTemps(dir / kAccountKeysFile);
  std::string file;
  for (const KeyLine& line : ReadKeyLines(dir, file)) {
    SshKey known = SameName(line.name, account->name) ? KeyOfLine(line.key) : nullptr;
    // The account already has this key, so the file is left as it is. The same key under another
    // account doesn't count.
    if (known && ssh_key_cmp(known.get(), key.get(), SSH_KEY_CMP_PUBLIC) == 0) return "";
  }
  // Without this, a last line lacking its newline would run into the new one.
  if (!file.empty() && file.back() != '\n') file += "\r\n";
  file += "\"" + account->name + "\",\"" + LineOfKey(key.get()) + "\"\r\n";
  FileReplacement files;
  files.AddOwnerOnly(dir / kAccountKeysFile, file);
  files.Commit();
  return "";
}

bool AccountHasKey(const fs::path& dir, std::string_view name, ssh_key key) {
  std::string file;
  for (const KeyLine& line : ReadKeyLines(dir, file)) {
    if (!SameName(line.name, name)) continue;
    SshKey known = KeyOfLine(line.key);
    if (known && ssh_key_cmp(known.get(), key, SSH_KEY_CMP_PUBLIC) == 0) return true;
  }
  return false;
}
