#include "store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/bounded_read.h"
#include "base/trusted_link.h"
#include "base/unique_fd.h"

namespace {

// Writes the pieces one after the other, as many in one call as the
// system takes.
bool WriteAll(int fd, std::span<const std::string_view> pieces) {
  std::string_view partly;  // the rest of a piece a write stopped inside
  while (!pieces.empty() || !partly.empty()) {
    iovec vectors[64];
    size_t count = 0;
    if (!partly.empty()) vectors[count++] = {const_cast<char*>(partly.data()), partly.size()};
    for (size_t i = 0; i < pieces.size() && count < std::size(vectors); ++i)
      vectors[count++] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
    ssize_t n = writev(fd, vectors, static_cast<int>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    auto written = static_cast<size_t>(n);
    if (written < partly.size()) {
      partly.remove_prefix(written);
      continue;
    }
    written -= partly.size();
    partly = {};
    while (!pieces.empty() && written >= pieces.front().size()) {
      written -= pieces.front().size();
      pieces = pieces.subspan(1);
    }
    if (!pieces.empty() && written > 0) {
      partly = pieces.front().substr(written);
      pieces = pieces.subspan(1);
    }
  }
  return true;
}

namespace fs = std::filesystem;

constexpr std::string_view kTempMark = ".sandreavers-";
constexpr size_t kTempUnique = 6;  // mkostemp's characters

std::string TempPrefix(const fs::path& target) {
  return "." + target.filename().string() + std::string(kTempMark);
}

// What a replacement of the file renames over: the file itself, or the end
// of the chain of symbolic links it starts, each link one the door trusts.
fs::path WriteTarget(const fs::path& file) {
  FollowedPath followed = FollowTrustedLinks(file);
  if (!followed.refusal.empty()) throw FileError(file, followed.refusal);
  return followed.path;
}

// Gives the new file the old one's owner where this process may set it,
// else at least its group (nodes of one group share the directory), and
// its mode; a new file gets what the umask allows.
bool KeepAttributes(int fd, const fs::path& target) {
  struct stat old {};
  if (stat(target.c_str(), &old) != 0) {
    mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0;
  }
  // Another user's file: only its group can be kept, and only by a member
  // of that group; for anyone else the new file has this user's group.
  if (fchown(fd, old.st_uid, old.st_gid) != 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  return fchmod(fd, old.st_mode & 07777) == 0;  // after fchown, which may clear set-id bits
}

// Flushes the directory, so that a rename in it is on the disk.
bool FlushDirectory(const fs::path& dir) {
  UniqueFd handle{open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!handle) return false;
  // Some file systems cannot flush a directory; their renames are as safe
  // as they get.
  return fsync(handle.Get()) == 0 || errno == EINVAL;
}

}  // namespace

void ThrowFileError(const std::filesystem::path& file, const char* doing) {
  throw FileError(file, std::string(doing) + ": " + std::strerror(errno));
}

template <class Bytes>
std::optional<Bytes> ReadFileIfAny(const std::filesystem::path& file, size_t limit) {
  BoundedReadOf<Bytes> read = ReadBoundedFile<Bytes>(file, limit);
  if (read.outcome == BoundedRead::kMissing) return std::nullopt;
  if (read.outcome == BoundedRead::kRefused) throw FileError(file, read.reason);
  return std::move(read.bytes);
}

template std::optional<std::string> ReadFileIfAny(const std::filesystem::path&, size_t);
template std::optional<FileBytes> ReadFileIfAny(const std::filesystem::path&, size_t);

FileReplacement::~FileReplacement() {
  for (const Temp& temp : temps_)
    if (!temp.settled) unlink(temp.path.c_str());
}

void FileReplacement::Fail(const std::filesystem::path& file, const char* doing) {
  int error = errno;
  for (Temp& temp : temps_) {
    if (!temp.settled) unlink(temp.path.c_str());
    temp.settled = true;
  }
  errno = error;
  ThrowFileError(file, doing);
}

void FileReplacement::Add(const std::filesystem::path& file, std::string_view bytes) {
  Add(file, std::span<const std::string_view>(&bytes, 1));
}

void FileReplacement::Add(const std::filesystem::path& file,
                          std::span<const std::string_view> pieces) {
  AddWithMode(file, pieces, false);
}

void FileReplacement::AddOwnerOnly(const std::filesystem::path& file, std::string_view bytes) {
  AddWithMode(file, std::span<const std::string_view>(&bytes, 1), true);
}

void FileReplacement::AddWithMode(const std::filesystem::path& file,
                                  std::span<const std::string_view> pieces, bool ownerOnly) {
  fs::path target = WriteTarget(file);
  std::string path = (target.parent_path() / (TempPrefix(target) + "XXXXXX")).string();
  UniqueFd made{mkostemp(path.data(), O_CLOEXEC)};
  if (!made) Fail(file, "cannot create a temporary file beside");
  const int fd = made.Get();
  temps_.push_back({file, std::move(target), std::move(path), std::move(made)});
  if (!KeepAttributes(fd, temps_.back().target) || (ownerOnly && fchmod(fd, 0600) != 0) ||
      !WriteAll(fd, pieces))
    Fail(file, "cannot write");
  // Starts the disk on this file at once, so that the flushes of Commit
  // mostly wait for work already under way.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void FileReplacement::Commit() {
  for (const Temp& temp : temps_)
    if (fsync(temp.fd.Get()) != 0) Fail(temp.file, "cannot write");
  for (auto temp = temps_.rbegin(); temp != temps_.rend(); ++temp) {
    if (rename(temp->path.c_str(), temp->target.c_str()) != 0) Fail(temp->file, "cannot write");
    temp->settled = true;
  }
  std::vector<fs::path> flushed;
  for (const Temp& temp : temps_) {
    fs::path dir = temp.target.parent_path();
    if (std::find(flushed.begin(), flushed.end(), dir) != flushed.end()) continue;
    if (!FlushDirectory(dir)) ThrowFileError(temp.file, "cannot write its directory");
    flushed.push_back(dir);
  }
}

void RemoveLeftoverTemps(const std::filesystem::path& file) {
  RemoveLeftoverTemps(std::span<const fs::path>(&file, 1));
}

void RemoveLeftoverTemps(std::span<const std::filesystem::path> files) {
  // Each directory the targets are in, and the prefixes of their
  // temporary files there.
  std::vector<std::pair<fs::path, std::vector<std::string>>> dirs;
  for (const fs::path& file : files) {
    const fs::path target = WriteTarget(file);
    const fs::path dir = target.parent_path().empty() ? "." : target.parent_path();
    auto in = std::find_if(dirs.begin(), dirs.end(), [&](const auto& d) { return d.first == dir; });
    if (in == dirs.end()) in = dirs.insert(dirs.end(), {dir, {}});
    in->second.push_back(TempPrefix(target));
  }
  std::error_code ignored;
  for (const auto& [dir, prefixes] : dirs)
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
      const std::string name = entry.path().filename().string();
      for (const std::string& prefix : prefixes)
        if (name.size() == prefix.size() + kTempUnique && name.starts_with(prefix))
          fs::remove(entry.path(), ignored);
    }
}
