#pragma once
// The server's SSH identity: an Ed25519 key made on the first start in the
// game directory (SSHHOST.KEY, the server's user's alone) and kept, so that
// callers' clients know the server again at every start.
#include <libssh/libssh.h>

#include <filesystem>
#include <memory>
#include <string>

inline constexpr const char* kSshHostKeyFile = "SSHHOST.KEY";

struct SshKeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using SshKey = std::unique_ptr<std::remove_pointer_t<ssh_key>, SshKeyFree>;

struct SshHostKey {
  SshKey key;
  std::string fingerprint;  // "SHA256:...", as clients show it
  bool made = false;        // made on this start
};

// The key of the directory, made when there is none. A key file that
// another user could have written or read (not a regular file of the
// server's user, or open to group or others) is refused: throws
// std::runtime_error naming the file and the reason.
SshHostKey LoadOrMakeHostKey(const std::filesystem::path& dataDir);

// "SHA256:..." of a key's public half; empty when it cannot be had.
std::string KeyFingerprint(ssh_key key);
