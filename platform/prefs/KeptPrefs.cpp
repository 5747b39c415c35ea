#include "platform/prefs/KeptPrefs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <utility>

#include "platform/prefs/PrivateFiles.h"
#include "platform/prefs/RecoveryCopy.h"
#include "platform/prefs/StoreCheck.h"

namespace poromina::platform {

namespace {

bool is_present(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as present
  // and is not mistaken for a free name.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// The owner's write bit counts even where access() would let us write (as
// root): a player who took it away does not want the file written.
bool writable(const std::filesystem::path& path) {
  struct stat info {};
  return ::access(path.c_str(), W_OK) == 0 && ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

std::string copy_state(const StoreCheck& copy) {
  switch (copy.state) {
    case StoreCheck::State::missing: return "there is no recovery copy";
    case StoreCheck::State::empty: return "its recovery copy is empty";
    default: return "its recovery copy is damaged too (" + copy.reason + ")";
  }
}

}  // namespace

std::unique_ptr<KeptPrefs> KeptPrefs::open(const std::filesystem::path& data_dir, LogSink log, std::string* error) {
  if (!is_present(data_dir) && !ensure_private_folder(data_dir, error)) return nullptr;
  std::unique_ptr<KeptPrefs> kept(new KeptPrefs(data_dir, std::move(log)));
  const std::filesystem::path store = data_dir / PrefsDatabase::kFileName;
  kept->read_only_ = !writable(data_dir) || (is_present(store) && !writable(store));
  // Checked, mended and opened under the lock: a second game on the same
  // folder could otherwise make a second player between our look-up and our write.
  FolderLock::Outcome locked = FolderLock::Outcome::failed;
  std::string lock_problem;
  kept->lock_ = FolderLock::take(data_dir, writable(data_dir), &locked, &lock_problem);
  if (locked == FolderLock::Outcome::taken || locked == FolderLock::Outcome::failed) {
    if (error != nullptr) *error = lock_problem;
    return nullptr;
  }
  const FolderCheck checked = check_folder(data_dir);
  if (checked.verdict == FolderCheck::Verdict::newer) {
    if (error != nullptr) *error = store.string() + " was " + checked.store.reason;
    return nullptr;
  }
  if (checked.verdict == FolderCheck::Verdict::busy) {
    // Locked is never damage: nothing is moved or made, the player tries again.
    const bool store_busy = checked.store.state == StoreCheck::State::busy;
    const std::string& reason = store_busy ? checked.store.reason : checked.copy.reason;
    if (error != nullptr) {
      *error = "the saved progress in " + data_dir.string() + " is in use (" + reason + "); nothing was changed";
    }
    return nullptr;
  }
  if (kept->mend_or_give_up(checked)) kept->open_database();
  if (kept->read_only_ && kept->database_ != nullptr) {
    kept->note("prefs: progress cannot be saved: " + (writable(data_dir) ? store : data_dir).string() +
               " is read-only; playing on with what it holds");
    kept->database_->connection().mark_refusal_reported();
  }
  return kept;
}

PrefsStore& KeptPrefs::prefs() {
  return database_ != nullptr ? static_cast<PrefsStore&>(database_->prefs()) : stand_in_plain_;
}

PrefsStore& KeptPrefs::masked() {
  return database_ != nullptr ? static_cast<PrefsStore&>(database_->masked()) : stand_in_masked_;
}

// False when the store is not to be opened: nothing can be (the reason is
// set and both files stay as they are), or the copy was opened instead.
bool KeptPrefs::mend_or_give_up(const FolderCheck& checked) {
  using Verdict = FolderCheck::Verdict;
  const std::filesystem::path store = data_dir_ / PrefsDatabase::kFileName;
  const std::filesystem::path copy = data_dir_ / kRecoveryCopyName;
  switch (checked.verdict) {
    case Verdict::whole:
      if (checked.store.state == StoreCheck::State::missing) set_aside_leftover_log();
      return true;
    case Verdict::newer:
    case Verdict::busy: return true;
    case Verdict::copy_damaged:
      set_aside_damaged_copy(checked.copy.reason.empty() ? "it is empty" : checked.copy.reason);
      return true;
    case Verdict::unrecoverable:
      give_up("the preference store " + store.string() + " cannot be read (" + checked.store_damage + ") and " +
              copy_state(checked.copy));
      return false;
    case Verdict::restore: break;
  }
  if (read_only_) {
    // Nothing can be moved or restored; the copy can still be read.
    std::string why;
    database_ = PrefsDatabase::open_file_for_reading(copy, log_, &why);
    if (database_ == nullptr) give_up("the recovery copy " + copy.string() + " cannot be opened: " + why);
    else note("prefs: " + store.string() + " is damaged (" + checked.store_damage + "); playing from its recovery copy");
    return false;
  }
  return restore(checked.store_damage);
}

bool KeptPrefs::restore(const std::string& damage) {
  const std::filesystem::path store = data_dir_ / PrefsDatabase::kFileName;
  std::string why;
  std::optional<std::filesystem::path> aside;
  if (is_present(store) || is_present(store.string() + "-wal") || is_present(store.string() + "-shm")) {
    aside = move_aside(store, &why);
    if (!aside.has_value()) {
      give_up("the damaged store " + store.string() + " cannot be moved aside: " + why);
      return false;
    }
  }
  if (!restore_from_copy(data_dir_ / kRecoveryCopyName, store, &why)) {
    give_up("the store " + store.string() + " cannot be restored from its recovery copy: " + why);
    return false;
  }
  note("prefs: " + store.string() + " was damaged (" + damage + ")" +
       (aside ? "; moved aside to " + aside->filename().string() : std::string()) +
       "; restored from its recovery copy");
  return true;
}

void KeptPrefs::open_database() {
  std::string why;
  const std::filesystem::path store = data_dir_ / PrefsDatabase::kFileName;
  if (read_only_) {
    if (!is_present(store)) {
      // Uses note() rather than give_up(): nothing is damaged, so unreadable_reason() stays empty.
      note("prefs: progress cannot be saved: " + data_dir_.string() + " is read-only and holds no preferences");
      return;  // the stand-ins: a player for this run only
    }
    database_ = PrefsDatabase::open_for_reading(data_dir_, log_, &why);
  } else {
    database_ = PrefsDatabase::open(data_dir_, log_, &why);
  }
  if (database_ == nullptr) give_up(why);
}

void KeptPrefs::set_aside_damaged_copy(const std::string& reason) {
  const std::filesystem::path copy = data_dir_ / kRecoveryCopyName;
  if (read_only_) {
    // Nothing can be moved in a read-only folder, so the damage is just told.
    note("prefs: the recovery copy " + copy.string() + " is damaged (" + reason + ")");
    return;
  }
  std::string why;
  const auto aside = move_aside(copy, &why);
  note("prefs: the recovery copy " + copy.string() + " is damaged (" + reason + "); " +
       (aside ? "moved aside to " + aside->filename().string() + "; a new one is made" : "it cannot be moved: " + why));
}

// A log and index without their store hold nothing SQLite could use, but they
// are the player's: kept under a dated name like any damaged file, so the new
// store does not adopt them.
void KeptPrefs::set_aside_leftover_log() {
  const std::filesystem::path store = data_dir_ / PrefsDatabase::kFileName;
  if (!is_present(store.string() + "-wal") && !is_present(store.string() + "-shm")) return;
  if (read_only_) return;  // nothing will be opened for writing beside them
  std::string why;
  const auto aside = move_aside(store, &why);
  note("prefs: " + store.string() + " is missing but its -wal or -shm is there; " +
       (aside ? "moved aside to " + aside->filename().string() + "-wal/-shm" : "they cannot be moved: " + why));
}

void KeptPrefs::note(std::string line) {
  if (log_) log_(line);
  notes_.push_back(std::move(line));
}

void KeptPrefs::give_up(std::string reason) {
  database_.reset();
  unreadable_ = std::move(reason);
  note("prefs: " + unreadable_ + "; both files are kept as they are");
}

void KeptPrefs::save_point() {
  // After giving up, the files must stay as they are, and a read-only folder takes no copy.
  if (database_ == nullptr || read_only_ || !unreadable_.empty()) return;
  std::string why;
  // The order matters: if the checkpoint fails, && skips the copy and the previous recovery copy
  // is left alone. `why` comes from the step that failed.
  const bool saved = database_->checkpoint(&why) &&
                     write_recovery_copy(database_->connection(), data_dir_ / kRecoveryCopyName, &why);
  if (saved) {
    // Success re-arms the report: of failures on three save points in a row one is logged, and a
    // failure after a later success is logged again.
    save_failure_reported_ = false;
  } else if (!save_failure_reported_) {
    save_failure_reported_ = true;
    if (log_) log_("prefs: the recovery copy cannot be renewed: " + why);
  }
}

}  // namespace poromina::platform
