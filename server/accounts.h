#pragma once
// The accounts of callers who come straight to the server (by telnet, and
// any other direct line): each name with its password's Argon2id hash, in
// ACCOUNTS.DAT of the game directory. The file is the server's user's alone
// (mode 0600), holds no password, and is changed as the player files are:
// under a lock, replaced whole. An account whose hash is empty has been
// reset by the sysop: its next call chooses a password anew.
//
// One line an account, "Name","hash" with CR LF; a line that is not one is
// kept as it stands.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kAccountsFile = "ACCOUNTS.DAT";
inline constexpr const char* kAccountsLock = "ACCOUNTS.LCK";

inline constexpr size_t kLongestAccountName = 30;
inline constexpr size_t kShortestPassword = 8;
inline constexpr size_t kLongestPassword = 128;  // bytes

struct Account {
  std::string name;
  std::string hash;  // empty: the next call chooses a password
};

// Every account in file order. Throws FileError.
std::vector<Account> ReadAccounts(const std::filesystem::path& dir);
// The account of the name, letter case and outer blanks not counting.
std::optional<Account> FindAccount(const std::filesystem::path& dir, std::string_view name);

// Gives the name its hash: a new account, or one that was reset. False
// (and nothing written) when the account has a password already: another
// call chose one first. Throws FileError.
bool SetNewPassword(const std::filesystem::path& dir, std::string_view name,
                    const std::string& hash);
// The sysop's changes; false when there is no such account.
bool RemoveAccount(const std::filesystem::path& dir, std::string_view name);
bool ResetAccount(const std::filesystem::path& dir, std::string_view name);

// Why a typed account name cannot be one (empty when it can): 1 to 30 of
// letters, digits, blanks and . ' - _, with a letter among them.
std::string AccountNameProblem(std::string_view name);
// Why a typed password cannot be one: 8 to 128 bytes of printable text
// (ASCII or valid UTF-8), no control keys.
std::string PasswordProblem(std::string_view password);

// The Argon2id hash of the password with libsodium's interactive limits
// (about 64 MB and a tenth of a second): run it away from any loop that
// must answer others. Nothing when the memory cannot be had.
std::optional<std::string> HashPassword(std::string_view password);
bool PasswordMatches(const std::string& hash, std::string_view password);
