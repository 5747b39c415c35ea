#pragma once
// The database file that holds both preference stores,
// <data_dir>/prefs.sqlite3. SQLite in WAL mode with full syncs: a set that
// returned true has reached the disk.
//
// The stores report through the log sink while holding the connection's
// lock, so the sink must not call back into them.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/LogSink.h"
#include "platform/prefs/MaskedPrefs.h"
#include "platform/prefs/Prefs.h"
#include "platform/prefs/SqliteConnection.h"

namespace poromina::platform {

class PrefsDatabase {
 public:
  static constexpr std::string_view kFileName = "prefs.sqlite3";

  // Creates the folder (0700) and file (0600) when missing. nullptr and
  // *error set when the folder or file cannot be opened or is not a prefs
  // database this build can read; the file is then left as it was.
  static std::unique_ptr<PrefsDatabase> open(const std::filesystem::path& data_dir, LogSink log,
                                             std::string* error);

  // For commands that only read: the folder and file must exist, nothing is
  // created, set up or written, so a read-only copy can be read too.
  static std::unique_ptr<PrefsDatabase> open_for_reading(const std::filesystem::path& data_dir, LogSink log,
                                                         std::string* error);

  // The same for any prefs file (the recovery copy, a file moved aside).
  static std::unique_ptr<PrefsDatabase> open_file_for_reading(const std::filesystem::path& file, LogSink log,
                                                              std::string* error);

  Prefs& prefs() { return prefs_; }
  MaskedPrefs& masked() { return masked_; }
  const std::filesystem::path& file() const { return connection_->file(); }
  SqliteConnection& connection() { return *connection_; }
  bool read_only() const { return connection_->read_only(); }

  // Moves everything the write-ahead log holds into the main file, so a
  // damaged or lost log cannot take the stores with it. True on a read-only
  // database (nothing to move).
  bool checkpoint(std::string* error);

 private:
  PrefsDatabase(std::unique_ptr<SqliteConnection> connection, const MaskSecret& secret, const LogSink& log);

  std::unique_ptr<SqliteConnection> connection_;  // declared first: the stores use it
  Prefs prefs_;
  MaskedPrefs masked_;
};

}  // namespace poromina::platform
