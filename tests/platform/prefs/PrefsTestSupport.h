#pragma once
// Shared pieces of the prefs tests: a scratch folder, a log that records what
// the stores report, and raw SQLite access to edit the file behind a store.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LogSink.h"

namespace poromina::platform::testing {

// A fresh folder under the test temp dir, removed again at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path data_dir() const { return path_ / "data"; }
  std::filesystem::path db_file() const { return data_dir() / "prefs.sqlite3"; }

 private:
  std::filesystem::path path_;
};

class LogRecorder {
 public:
  LogSink sink() {
    return [this](std::string_view message) { messages.emplace_back(message); };
  }
  std::size_t count_containing(std::string_view text) const;

  std::vector<std::string> messages;
};

// A second, independent connection to a prefs file, as a player editing it by hand would have.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file);
  ~RawDb();
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  using Bytes = std::vector<unsigned char>;

  void exec(std::string_view sql);
  // Runs sql with blobs bound to ?1, ?2, ...; returns column 0 of the first row as bytes.
  Bytes query(std::string_view sql, const std::vector<Bytes>& blobs = {});

 private:
  sqlite3* db_ = nullptr;
};

// The names and bytes of every file under the folder (the database, its WAL and index).
std::string read_folder_bytes(const std::filesystem::path& folder);

unsigned file_mode(const std::filesystem::path& path);

std::vector<unsigned char> from_hex(std::string_view hex);

}  // namespace poromina::platform::testing
