/*
 * Keeps the accounts file and judges names and passwords. Reading parses the whole file into
 * AccountLines; the three changes each pass a small function to ChangeAccounts(), which locks,
 * rereads, applies it and replaces the file only if it returns true. Lines that do not parse
 * travel along as text, so a rewrite does not lose them. Hashing and checking touch no file and
 * share no state with the rest, so they can run apart from it.
 */
#include "server/accounts.h"

#include <sodium.h>

#include <algorithm>
#include <functional>

#include "store/atomic_file.h"
#include "store/file_lock.h"
#include "store/game_data.h"

namespace fs = std::filesystem;

namespace {

// The largest accounts file read: far beyond any number of callers.
constexpr size_t kLargestAccountsFile = 16 * kMegabyte;

// When account is filled it is what gets written, and text is ignored; changing text alone has no
// effect on such a line.
struct AccountLine {
  std::string text;                // as stored
  std::optional<Account> account;  // empty when the line is no account
};

// Splits at LF and drops one CR before it, so files with either line end are read. Empty lines are
// skipped and therefore vanish at the next write.
std::vector<AccountLine> ReadLines(const fs::path& dir) {
  std::vector<AccountLine> lines;
  std::string bytes = ReadFileIfAny(dir / kAccountsFile, kLargestAccountsFile).value_or("");
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    // A last line without LF is still read: substr() with npos runs to the end.
    std::string line = bytes.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::optional<std::vector<std::string>> items = SplitItems(line);
    std::optional<Account> account;
    // Exactly two items and a name are needed; an empty hash is allowed, as it marks a reset
    // account.
    if (items && items->size() == 2 && !(*items)[0].empty())
      account = Account{(*items)[0], (*items)[1]};
    lines.push_back({line, account});
  }
  return lines;
}

// Nothing is escaped here. AccountNameProblem() admits no double quote in a name, and an Argon2id
// hash has none, but it does hold commas, as in m=65536,t=2,p=1, so the quotes must stay.
std::string LineOf(const Account& account) {
  return "\"" + account.name + "\",\"" + account.hash + "\"";
}

// Changes the accounts under the lock; `change` says whether to write.
bool ChangeAccounts(const fs::path& dir,
                    const std::function<bool(std::vector<AccountLine>&)>& change) {
  // The server waits for it in its loop: briefly, as the sysop's command
  // holds it for a moment only.
  FileLock lock(dir / kAccountsLock, LockWait{.pause = {}, .limit = std::chrono::seconds(2)});
  RemoveLeftoverTemps(dir / kAccountsFile);
  // Read only once the lock is held, so that `change` sees the last writer's result and no update
  // is lost.
  std::vector<AccountLine> lines = ReadLines(dir);
  if (!change(lines)) return false;
  std::string text;
  for (const AccountLine& line : lines)
    text += (line.account ? LineOf(*line.account) : line.text) + "\r\n";
  FileReplacement files;
  files.AddOwnerOnly(dir / kAccountsFile, text);
  files.Commit();
  return true;
}

// Matches only lines that parsed, so callers may use found->account without testing it once found
// is not end().
std::vector<AccountLine>::iterator Find(std::vector<AccountLine>& lines, std::string_view name) {
  return std::find_if(lines.begin(), lines.end(), [&](const AccountLine& line) {
    return line.account && SameName(line.account->name, name);
  });
}

// Decodes one character at a time. C3 A9, for example, keeps 3 from the first byte and 0x29 from
// the second: 3 << 6 | 0x29 is 0xE9.
bool PrintableUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < ' ' || c == 0x7f) return false;
      ++i;
      continue;
    }
    size_t length = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    // Refuses a character cut off by the end of the text before its missing bytes are read.
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = c & (0xff >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = code << 6 | (next & 0x3f);
    }
    // Overlong forms, surrogates, beyond U+10FFFF and the C1 controls.
    uint32_t least = length == 2 ? 0xa0 : length == 3 ? 0x800 : 0x10000;
    // For two bytes the least is 0xa0, not 0x80, which is what shuts out the C1 controls: C2 85
    // gives 0x85 and is refused.
    if (code < least || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::vector<Account> ReadAccounts(const fs::path& dir) {
  std::vector<Account> accounts;
  for (const AccountLine& line : ReadLines(dir))
    if (line.account) accounts.push_back(*line.account);
  return accounts;
}

std::optional<Account> FindAccount(const fs::path& dir, std::string_view name) {
  for (Account& account : ReadAccounts(dir))
    if (SameName(account.name, name)) return std::move(account);
  return std::nullopt;
}

// The test for an existing hash and the write happen under one lock. When two calls choose a
// password for the same new name, the second finds the first's hash and gets false.
bool SetNewPassword(const fs::path& dir, std::string_view name, const std::string& hash) {
  return ChangeAccounts(dir, [&](std::vector<AccountLine>& lines) {
    auto found = Find(lines, name);
    if (found == lines.end()) {
      lines.push_back({"", Account{std::string(name), hash}});
      return true;
    }
    if (!found->account->hash.empty()) return false;
    found->account->hash = hash;
    return true;
  });
}

bool RemoveAccount(const fs::path& dir, std::string_view name) {
  return ChangeAccounts(dir, [&](std::vector<AccountLine>& lines) {
    auto found = Find(lines, name);
    if (found == lines.end()) return false;
    lines.erase(found);
    return true;
  });
}

// Unlike RemoveAccount(), this keeps the line and its name; the emptied hash makes
// SetNewPassword() accept the name again.
bool ResetAccount(const fs::path& dir, std::string_view name) {
  return ChangeAccounts(dir, [&](std::vector<AccountLine>& lines) {
    auto found = Find(lines, name);
    if (found == lines.end()) return false;
    found->account->hash.clear();
    return true;
  });
}

// Explicit ranges keep the test independent of the locale and of whether char is signed. "007"
// fails for want of a letter.
std::string AccountNameProblem(std::string_view name) {
  bool fit = !name.empty() && name.size() <= kLongestAccountName &&
             std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == ' ' || c == '.' || c == '\'' || c == '-' || c == '_';
             });
  bool letter = std::any_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  if (fit && letter) return "";
  return "A name is 1 to " + std::to_string(kLongestAccountName) +
         " letters, digits, blanks and . ' - _ (with a letter).";
}

std::string PasswordProblem(std::string_view password) {
  if (!PrintableUtf8(password)) return "A password takes no control keys.";
  if (password.size() < kShortestPassword)
    return "A password has at least " + std::to_string(kShortestPassword) + " characters.";
  if (password.size() > kLongestPassword)
    return "A password has at most " + std::to_string(kLongestPassword) + " bytes.";
  return "";
}

std::optional<std::string> HashPassword(std::string_view password) {
  // sodium_init() returns 1 when it has already run, so only a negative value is a failure.
  if (sodium_init() < 0) return std::nullopt;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  // The string carries its own random salt and limits, so it is all that PasswordMatches() needs,
  // and hashing the same password twice gives different strings.
  return std::string(hash);
}

bool PasswordMatches(const std::string& hash, std::string_view password) {
  // A reset account's empty hash matches no password. A valid hash string fits
  // crypto_pwhash_STRBYTES with its closing zero, so anything longer is refused unread.
  if (sodium_init() < 0 || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}
