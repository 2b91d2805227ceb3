#pragma once
// An exclusive POSIX record lock on a game file, held for a whole
// read-change-write. The file is created when it is missing.
//
// It is an open-file-description lock: it belongs to this descriptor, so
// reading the file through another descriptor and closing that does not
// drop it, and two locks within one process exclude each other as well.
//
// The file may be replaced by a rename while a node waits for the lock;
// the lock is then on a file nobody reads any more, so it is dropped and
// taken again on the file that now stands at the path.
#include <filesystem>

class FileLock {
 public:
  // Waits until the lock is held. Throws FileError.
  explicit FileLock(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};
