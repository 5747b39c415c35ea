/*
 * Takes a non-blocking flock on an open descriptor and keeps it for the object's life; closing the
 * descriptor releases the lock.
 */
#include "server/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace poromina::server {

std::unique_ptr<FileLock> FileLock::acquire(const std::filesystem::path& file, std::string* error) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close() may overwrite errno.
    const int why = errno;
    ::close(fd);
    if (error) {
      *error = file.string() + (why == EWOULDBLOCK ? ": the world is in use by another server process"
                                                    : ": " + std::string(std::strerror(why)));
    }
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(fd));
}

bool FileLock::held_elsewhere(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock conflicts only with an exclusive one, so two probes at once do not report each
  // other; the close below drops the probe's own lock.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace poromina::server
