/*
 * Loads the server's private SSH key from the data directory, or makes and stores one when the
 * file does not exist. LoadOrMakeHostKey opens the file once and ReadKeyFile checks and reads it
 * through that same descriptor, so what was checked is what is read. Either way the key in memory
 * ends up in the SshHostKey together with its fingerprint. Failures to load or store throw through
 * Refuse; a fingerprint that cannot be had is just empty.
 */
#include "server/ssh_host_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/unique_fd.h"

namespace {

// A private key in OpenSSH's format is a few hundred bytes.
constexpr size_t kLargestKeyFile = 64 * 1024;

[[noreturn]] void Refuse(const std::filesystem::path& file, const std::string& why) {
  throw std::runtime_error(file.string() + ": " + why);
}

std::string ReadKeyFile(const std::filesystem::path& file, int fd) {
  struct stat there {};
  if (fstat(fd, &there) != 0) Refuse(file, std::strerror(errno));
  if (!S_ISREG(there.st_mode)) Refuse(file, "not a regular file");
  if (there.st_uid != geteuid()) Refuse(file, "belongs to another user");
  // Any group or other bit refuses the file: 0640 & 077 leaves 040, while 0600 leaves 0.
  if (there.st_mode & 077) Refuse(file, "others may read it: make it the server's alone (0600)");
  if (there.st_size > static_cast<off_t>(kLargestKeyFile)) Refuse(file, "too large for a key");
  std::string text(static_cast<size_t>(there.st_size), '\0');
  if (read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    Refuse(file, "cannot read it");
  return text;
}

SshKey MakeKey(const std::filesystem::path& file) {
  ssh_key made = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &made) != SSH_OK) Refuse(file, "cannot make a key");
  SshKey key(made);
  char* text = nullptr;
  if (ssh_pki_export_privkey_base64(key.get(), nullptr, nullptr, nullptr, &text) != SSH_OK)
    Refuse(file, "cannot write the key out");
  std::string bytes(text);
  ssh_string_free_char(text);
  // Made new, owner-only, never through a link; written whole, then named.
  std::filesystem::path temp = file.string() + ".new";
  // A leftover from a start that was cut short would make O_EXCL fail.
  unlink(temp.c_str());
  UniqueFd fd{open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (!fd) Refuse(temp, std::string("cannot create: ") + std::strerror(errno));
  bool written =
      write(fd.Get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
      fsync(fd.Get()) == 0;
  // link, unlike rename, fails when the name already exists, so a key stored there meanwhile is
  // never replaced.
  if (!written || link(temp.c_str(), file.c_str()) != 0) {
    // Kept before unlink, which may change errno.
    int error = errno;
    unlink(temp.c_str());
    Refuse(file, std::string("cannot write: ") + std::strerror(error));
  }
  unlink(temp.c_str());
  return key;
}

}  // namespace

std::string KeyFingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK) return "";
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  ssh_clean_pubkey_hash(&hash);
  std::string fingerprint = text ? text : "";
  ssh_string_free_char(text);
  return fingerprint;
}

SshHostKey LoadOrMakeHostKey(const std::filesystem::path& dataDir) {
  std::filesystem::path file = dataDir / kSshHostKeyFile;
  SshHostKey host;
  // O_NONBLOCK keeps a FIFO of this name from blocking the open; ReadKeyFile then refuses it. A
  // symbolic link fails with ELOOP, not ENOENT, so it is refused and no key is made.
  UniqueFd fd{open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (fd) {
    std::string text = ReadKeyFile(file, fd.Get());
    ssh_key read = nullptr;
    if (ssh_pki_import_privkey_base64(text.c_str(), nullptr, nullptr, nullptr, &read) != SSH_OK)
      Refuse(file, "not a private key");
    host.key.reset(read);
  } else if (errno == ENOENT) {
    host.key = MakeKey(file);
    host.made = true;
  } else {
    Refuse(file, std::strerror(errno));
  }
  host.fingerprint = KeyFingerprint(host.key.get());
  return host;
}
