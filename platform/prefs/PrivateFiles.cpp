#include "platform/prefs/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace poromina::platform {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

bool fail(std::string* error, const std::filesystem::path& path, std::string_view what, int error_number) {
  if (error != nullptr) {
    *error = std::string(what) + " " + path.string() + ": " + std::strerror(error_number);
  }
  return false;
}

bool make_folder(const std::filesystem::path& folder, std::string* error) {
  if (::mkdir(folder.c_str(), kFolderMode) != 0) {
    if (errno != EEXIST) return fail(error, folder, "cannot create data folder", errno);
    return true;  // made by someone else meanwhile
  }
  // The umask may have taken bits away from 0700; set it exactly.
  if (::chmod(folder.c_str(), kFolderMode) != 0) return fail(error, folder, "cannot set mode of", errno);
  return true;
}

}  // namespace

bool ensure_private_folder(const std::filesystem::path& folder, std::string* error) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    return fail(error, folder, "data folder is not a folder:", ENOTDIR);
  }
  if (errno != ENOENT) return fail(error, folder, "cannot inspect data folder", errno);
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !ensure_private_folder(parent, error)) return false;
  return make_folder(folder, error);
}

// Works by path, never by holding the file open: closing a descriptor drops
// every POSIX lock this process has on the file, including SQLite's locks of
// another connection to it.
bool ensure_private_file(const std::filesystem::path& file, bool create, std::string* error) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno != ENOENT) return fail(error, file, "cannot inspect", errno);
    if (!create) return true;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd >= 0) {
      ::close(fd);  // new file: nobody in this process holds locks on it yet
    } else if (errno != EEXIST) {
      return fail(error, file, "cannot create", errno);
    }
    if (::lstat(file.c_str(), &info) != 0) return fail(error, file, "cannot inspect", errno);
  }
  if (!S_ISREG(info.st_mode)) return fail(error, file, "not a regular file:", EINVAL);
  // Only others' bits go: a file the player made read-only stays read-only.
  const mode_t mode = info.st_mode & 07777;
  const mode_t narrowed = mode & kFileMode;
  if (mode != narrowed && ::chmod(file.c_str(), narrowed) != 0) return fail(error, file, "cannot set mode of", errno);
  return true;
}

}  // namespace poromina::platform
