/*
 * Holds a data folder for one process through a non-blocking exclusive flock on a file inside it.
 * take() opens and locks the file, then hands the descriptor to the returned object, whose
 * destructor closes it.
 */
#include "platform/prefs/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

namespace poromina::platform {

namespace {

constexpr mode_t kLockFileMode = 0600;

bool is_read_only_error(int error) { return error == EACCES || error == EROFS || error == EPERM; }

}  // namespace

std::unique_ptr<FolderLock> FolderLock::take(const std::filesystem::path& data_dir, bool may_create,
                                             Outcome* outcome, std::string* why) {
  assert(outcome != nullptr);
  const std::filesystem::path file = data_dir / kFileName;
  // O_NOFOLLOW: a symlink planted in the player's folder is not followed.
  int fd = may_create ? ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockFileMode) : -1;
  // flock needs no write access, so an existing lock file that only opens for reading still works.
  // errno is read only after a real open attempt.
  if (fd < 0 && (!may_create || is_read_only_error(errno))) {
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    const int error = errno;
    // With may_create false and no lock file yet, the read-only open gives ENOENT: not_lockable,
    // and *why stays untouched.
    if (is_read_only_error(error) || error == ENOENT) {
      *outcome = Outcome::not_lockable;
      return nullptr;
    }
    *outcome = Outcome::failed;
    if (why != nullptr) *why = "cannot open " + file.string() + ": " + std::strerror(error);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    *outcome = error == EWOULDBLOCK ? Outcome::taken : Outcome::failed;
    if (why != nullptr) {
      *why = error == EWOULDBLOCK ? "the game is already running with the data folder " + data_dir.string()
                                  : "cannot lock " + file.string() + ": " + std::strerror(error);
    }
    return nullptr;
  }
  *outcome = Outcome::held;
  return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() {
  // Closing drops the lock; the file itself stays for the next take().
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace poromina::platform
