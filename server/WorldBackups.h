#pragma once
// Copies of the world file taken while the server plays: dated files in one
// folder, the newest `keep` kept. A copy is checked like a world at start
// before it takes its name, so the folder holds only copies a server would
// start from, and a bad copy never pushes a good one out.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace poromina::server {

struct BackupResult {
  bool ok = false;
  std::filesystem::path file;  // the copy made, when ok
  std::string error;           // why not, when not ok
};

// world-YYYYMMDD-HHMMSS.sqlite3 (UTC), so that names sort as times do; a
// second copy within the same second gets -2, -3 and so on.
std::filesystem::path next_backup_path(const std::filesystem::path& dir, std::chrono::system_clock::time_point now);
// Removes the oldest copies beyond `keep`; only files named as above are touched.
void prune_backups(const std::filesystem::path& dir, std::size_t keep);

// Calls `take` every `interval` (none when 0) and soon after each request(),
// on a thread of its own so that no player waits for the copy.
class BackupSchedule {
 public:
  BackupSchedule(std::chrono::milliseconds interval, std::function<void()> take);
  ~BackupSchedule();
  BackupSchedule(const BackupSchedule&) = delete;
  BackupSchedule& operator=(const BackupSchedule&) = delete;

  void request();  // safe from any thread

 private:
  void loop();

  std::chrono::milliseconds interval_;
  std::function<void()> take_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace poromina::server
