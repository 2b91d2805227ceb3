#pragma once
// Whose symbolic links the door follows. Anyone who may write in a
// directory the door reads can plant a link there, aimed at a file that
// person could never touch but the door's user can. A link is followed only
// when its owner is the door's user, root, or the owner of the directory
// that holds it (who could replace anything there anyway): the kernel's
// rule for protected symbolic links, applied everywhere.
#include <sys/stat.h>

#include <filesystem>
#include <string>

// True when a link with the status `link`, inside a directory with the
// status `dir`, may be followed.
bool TrustedLink(const struct stat& link, const struct stat& dir);
// True when `path` is no link (or is not there), or is a link that may be
// followed; otherwise false, and `why` names the link and its owner.
bool TrustedLink(const std::filesystem::path& path, std::string& why);

// The name of a user, or "uid N" when the system knows no name for it.
std::string UserName(uid_t uid);

struct FollowedPath {
  std::filesystem::path path;  // the file reached, with no link left on the way
  std::string refusal;         // empty, or why the path was not followed
};

// Follows every symbolic link on the way to `file`, each only when it is
// trusted; a part that is missing ends the walk there (the rest is kept as
// given). The refusal names the link and its owner: "/bbs/USER.LST is a
// link owned by mallory; not followed".
FollowedPath FollowTrustedLinks(const std::filesystem::path& file);
