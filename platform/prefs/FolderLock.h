#pragma once
// One game per data folder: the store's look-up, making and storing of the
// player's identity are only safe from a second process when no other game
// reads or writes the same folder. The lock is held for the process's life
// (flock on <data_dir>/prefs.lock, released by the system when the process
// ends, however it ends). The support command only reads and takes none.
#include <filesystem>
#include <memory>
#include <string>

namespace poromina::platform {

class FolderLock {
 public:
  static constexpr std::string_view kFileName = "prefs.lock";

  enum class Outcome : std::uint8_t {
    held,          // ours until the lock object goes
    taken,         // another process holds it: the game is already running
    not_lockable,  // a read-only folder: nothing can be written, so nothing to guard
    failed,        // the lock file cannot be made or locked for another reason
  };

  // Never blocks. *why says what went wrong for `taken` and `failed`. A folder
  // the player made read-only gets no new file (`may_create` false).
  static std::unique_ptr<FolderLock> take(const std::filesystem::path& data_dir, bool may_create, Outcome* outcome,
                                          std::string* why);

  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace poromina::platform
