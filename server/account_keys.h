#pragma once
// The public keys an account may log in with over SSH, besides its
// password: SSHKEYS.DAT in the game directory, one line a key,
// "Name","TYPE BASE64" with CR LF, kept as the accounts are (locked,
// replaced whole, the server's user's alone).
#include <libssh/libssh.h>

#include <filesystem>
#include <string>
#include <string_view>

inline constexpr const char* kAccountKeysFile = "SSHKEYS.DAT";

// Adds the public key in `keyFile` (OpenSSH's one-line form) to the
// account; what is wrong, or empty when it was added (or was there
// already). Throws FileError for the keys file itself.
std::string AddAccountKey(const std::filesystem::path& dir, std::string_view name,
                          const std::filesystem::path& keyFile);
// Whether the account may log in with `key`. Throws FileError.
bool AccountHasKey(const std::filesystem::path& dir, std::string_view name, ssh_key key);
