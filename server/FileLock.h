#pragma once
// An exclusive lock on a file beside the store, held while the store is open.
// Two servers on one world file would each save their own copy over the
// other's; the second one is refused at start instead. The kernel drops the
// lock when the process ends, so a crash leaves nothing to clean up.

#include <filesystem>
#include <memory>
#include <string>

namespace poromina::server {

class FileLock {
 public:
  // nullptr with a reason when the file cannot be made or another process holds it.
  static std::unique_ptr<FileLock> acquire(const std::filesystem::path& file, std::string* error);
  // Whether a running process holds the lock on `file` now; a missing file is held by no one.
  static bool held_elsewhere(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : fd_(fd) {}

  int fd_ = -1;
};

}  // namespace poromina::server
