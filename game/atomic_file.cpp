/*
 * Reads whole files and replaces files by way of temporaries, so that a reader of the target name
 * finds either the old bytes or the new. Add writes each new content to a temporary beside its
 * target, and Commit flushes them all before renaming the first. Until its rename a temporary is
 * unsettled, and a failure or the destructor unlinks it. System call failures surface as FileError
 * carrying the errno text.
 */
#include "game/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Writes the pieces one after the other, as many in one call as the
// system takes.
bool WriteAll(int fd, std::span<const std::string_view> pieces) {
  // At most one of these is held, and it goes out before `pieces`. With pieces of 5 and 10 bytes
  // and a write of 8, the first is dropped and the second's last 7 bytes stay here.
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

// An existing file's permission bits carry over to its replacement; a new file gets 0666 less the
// umask, which can only be read by setting it, hence the second call.
mode_t NewFileMode(const std::filesystem::path& file) {
  struct stat old {};
  if (stat(file.c_str(), &old) == 0) return old.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void ThrowFileError(const std::filesystem::path& file, const char* doing) {
  throw FileError(file, std::string(doing) + ": " + std::strerror(errno));
}

std::optional<std::string> ReadFileIfAny(const std::filesystem::path& file) {
  Fd in{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowFileError(file, "cannot open");
  }
  // Read straight into the text, sized for the file as it stands and grown
  // when it turns out longer.
  struct stat info {};
  size_t expected = fstat(in.fd, &info) == 0 && info.st_size > 0 ? info.st_size : 0;
  // The spare byte lets a file of the expected size reach end of file without growing the buffer:
  // 100 bytes fill 100 of 101, and the next read returns 0.
  std::string bytes(expected + 1, '\0');
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = read(in.fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileError(file, "cannot read");
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

FileReplacement::~FileReplacement() {
  for (const Temp& temp : temps_) {
    close(temp.fd);
    if (!temp.settled) unlink(temp.path.c_str());
  }
}

void FileReplacement::Fail(const std::filesystem::path& file, const char* doing) {
  // unlink may overwrite errno, which ThrowFileError still needs for its message.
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
  // The same directory means the same file system, which rename requires.
  std::string path = file.string() + ".XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) Fail(file, "cannot create a temporary file beside");
  temps_.push_back({file, std::move(path), fd});
  // mkostemp creates the file with mode 0600, so the mode must be set explicitly.
  if (fchmod(fd, NewFileMode(file)) != 0 || !WriteAll(fd, pieces)) Fail(file, "cannot write");
  // Starts the disk on this file at once, so that the flushes of Commit
  // mostly wait for work already under way.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void FileReplacement::Commit() {
  for (const Temp& temp : temps_)
    if (fsync(temp.fd) != 0) Fail(temp.file, "cannot write");
  for (Temp& temp : temps_) {
    if (rename(temp.path.c_str(), temp.file.c_str()) != 0) Fail(temp.file, "cannot write");
    // The temporary's name is gone now, so cleanup must not unlink it.
    temp.settled = true;
  }
}

void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  FileReplacement replacement;
  replacement.Add(file, bytes);
  replacement.Commit();
}
