#pragma once
// Which links the door follows where it keeps its own files: only those
// made by the door's own user or by root, as the kernel's
// protected_symlinks does in sticky folders. A link anyone else made could
// aim the door's reads and writes at a file of the door's user.
#include <sys/types.h>

#include <filesystem>
#include <string>

// True when `path` is no link (or is not there), or is a link owned by this
// process's user or by root. Otherwise false, and `why` names the link and
// its owner.
bool TrustedLink(const std::filesystem::path& path, std::string& why);

// The name of a user, or the number when the system knows no name for it.
std::string UserName(uid_t uid);
