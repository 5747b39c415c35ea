#pragma once
// The preference stores of a data folder, opened so that damage never turns
// into a new player: the store is checked, a damaged, emptied or lost store
// is moved aside under a dated name and restored from its recovery copy, and
// when neither can be read the stores are empty stand-ins that never touch
// the files. A read-only folder or file is read and never written.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/LogSink.h"
#include "platform/prefs/FolderLock.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "platform/prefs/PrefsDatabase.h"
#include "platform/prefs/PrefsKeeper.h"
#include "platform/prefs/StoreCheck.h"

namespace poromina::platform {

class KeptPrefs final : public PrefsKeeper {
 public:
  // nullptr with *error only when the folder cannot be made, another game
  // holds it ("the game is already running ..."), or the store was written by
  // a newer version; damage is mended or shows in unreadable_reason().
  static std::unique_ptr<KeptPrefs> open(const std::filesystem::path& data_dir, LogSink log, std::string* error);

  PrefsStore& prefs();
  PrefsStore& masked();

  const std::string& unreadable_reason() const override { return unreadable_; }
  bool read_only() const override { return read_only_; }
  const std::vector<std::string>& notes() const override { return notes_; }
  void save_point() override;

 private:
  KeptPrefs(std::filesystem::path data_dir, LogSink log) : data_dir_(std::move(data_dir)), log_(std::move(log)) {}
  bool mend_or_give_up(const FolderCheck& checked);
  bool restore(const std::string& damage);
  void open_database();
  void set_aside_damaged_copy(const std::string& reason);
  void note(std::string line);
  void give_up(std::string reason);

  void set_aside_leftover_log();

  std::filesystem::path data_dir_;
  LogSink log_;
  std::unique_ptr<FolderLock> lock_;  // before the database: released after it is closed
  std::unique_ptr<PrefsDatabase> database_;
  MemoryPrefsStore stand_in_plain_;
  MemoryPrefsStore stand_in_masked_;
  std::string unreadable_;
  bool read_only_ = false;
  bool save_failure_reported_ = false;
  std::vector<std::string> notes_;
};

}  // namespace poromina::platform
