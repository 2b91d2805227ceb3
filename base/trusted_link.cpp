/*
 * Resolves symbolic links in a path one part at a time, following a link only when its owner is
 * trusted. FollowTrustedLinks keeps the resolved prefix in `done` and the parts still to check in
 * `rest`; a link's target goes to the front of `rest`, so links inside it are checked as well. The
 * caller gets a path to open or a refusal in words, and must look at the refusal first.
 * TrustedLink holds the ownership rule, also usable on a single path.
 */
#include "base/trusted_link.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows for one path.
constexpr int kMostLinks = 40;

// Drops the target's root, which FollowTrustedLinks puts into `done` itself. Target a/b before a
// rest of c gives a, b, c.
void Prepend(std::deque<fs::path>& rest, const fs::path& target) {
  std::deque<fs::path> parts;
  for (const fs::path& part : target.relative_path()) parts.push_back(part);
  rest.insert(rest.begin(), parts.begin(), parts.end());
}

fs::path Joined(const fs::path& done, const std::deque<fs::path>& rest) {
  fs::path path = done;
  for (const fs::path& part : rest) path /= part;
  return path;
}

std::string Refusal(const fs::path& link, uid_t owner) {
  return link.string() + " is a link owned by " + UserName(owner) + "; not followed";
}

}  // namespace

std::string UserName(uid_t uid) {
  passwd entry{}, *found = nullptr;
  char buffer[1024];
  // An unknown user, or an entry too big for the buffer, is named by number instead.
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return "uid " + std::to_string(uid);
}

bool TrustedLink(const struct stat& link, const struct stat& dir) {
  // In a directory owned by root, another user's link therefore fails unless that user is the one
  // running the process.
  return link.st_uid == geteuid() || link.st_uid == 0 || link.st_uid == dir.st_uid;
}

bool TrustedLink(const fs::path& path, std::string& why) {
  struct stat link {
  }, dir{};
  // A path that is missing or is no link passes, and `why` is set only on a refusal.
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  const fs::path parent = path.parent_path();
  if (lstat(parent.empty() ? "." : parent.c_str(), &dir) == 0 && TrustedLink(link, dir))
    return true;
  why = Refusal(path, link.st_uid);
  return false;
}

FollowedPath FollowTrustedLinks(const fs::path& file) {
  fs::path done = file.root_path();
  std::deque<fs::path> rest;
  Prepend(rest, file);
  int links = 0;
  while (!rest.empty()) {
    const fs::path part = rest.front();
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // `done` holds no unresolved link, so dropping its last name is a true step up: /a/b becomes
      // /a. A relative path with nothing left to drop keeps the "..", and at the root it vanishes.
      if (done.has_filename() && done.filename() != "..")
        done = done.parent_path();
      else if (!done.has_root_directory())
        done /= part;
      continue;
    }
    const fs::path next = done / part;
    struct stat status {};
    // The remaining parts are joined unchecked, so a caller can still create a missing file or get
    // the error from its own open.
    if (lstat(next.c_str(), &status) != 0) return {Joined(next, rest), ""};
    if (!S_ISLNK(status.st_mode)) {
      done = next;
      continue;
    }
    struct stat dir {};
    if (lstat(done.empty() ? "." : done.c_str(), &dir) != 0 || !TrustedLink(status, dir))
      return {next, Refusal(next, status.st_uid)};
    std::error_code error;
    const fs::path target = fs::read_symlink(next, error);
    if (error) return {next, next.string() + " is a link that cannot be read: " + error.message()};
    // Ends loops: a link to itself is refused when it is met for the 41st time.
    if (++links > kMostLinks)
      return {next, std::string("cannot follow the link: ") + std::strerror(ELOOP)};
    // A relative target continues from the link's own directory: /a/link pointing to ../b leaves
    // `done` at /a, then walks to /b.
    if (target.is_absolute()) done = target.root_path();
    Prepend(rest, target);
  }
  return {done, ""};
}
