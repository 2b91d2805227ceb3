#include "base/trusted_link.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

std::string UserName(uid_t uid) {
  passwd entry{}, *found = nullptr;
  std::vector<char> buffer(4096);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

bool TrustedLink(const std::filesystem::path& path, std::string& why) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  if (link.st_uid == geteuid() || link.st_uid == 0) return true;
  why = path.string() + " is a link owned by " + UserName(link.st_uid) + "; it is not followed";
  return false;
}
