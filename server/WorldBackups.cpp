/*
 * Names dated backup files, deletes the oldest beyond a limit and runs a copy callback on a
 * separate thread. Pruning accepts names by the pattern that naming produces. The schedule's
 * thread sleeps until the interval ends, a request comes or the destructor stops it; one mutex
 * guards both flags and is released while the callback runs.
 */
#include "server/WorldBackups.h"

#include <algorithm>
#include <ctime>
#include <system_error>
#include <vector>

namespace poromina::server {
namespace {

constexpr std::string_view kPrefix = "world-";
constexpr std::string_view kSuffix = ".sqlite3";

bool is_backup_name(const std::string& name) {
  // At least 6 + 15 + 8 = 29 characters, which also keeps the substr below in range.
  if (name.size() < kPrefix.size() + 15 + kSuffix.size()) return false;
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  if (name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return false;
  const std::string stamp = name.substr(kPrefix.size(), 15);
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const bool ok = i == 8 ? stamp[i] == '-' : stamp[i] >= '0' && stamp[i] <= '9';
    if (!ok) return false;
  }
  return true;
}

// Oldest first: the stamp, then the -N of copies made within one second.
bool older(const std::string& a, const std::string& b) {
  const auto key = [](const std::string& name) {
    const std::string stamp = name.substr(kPrefix.size(), 15);
    const std::string rest = name.substr(kPrefix.size() + 15, name.size() - kPrefix.size() - 15 - kSuffix.size());
    // No -N counts as 1, so the first copy of a second sorts before -2; comparing numbers instead
    // of text puts -10 after -9.
    const long n = rest.size() > 1 ? std::strtol(rest.c_str() + 1, nullptr, 10) : 1;
    return std::make_pair(stamp, n);
  };
  return key(a) < key(b);
}

}  // namespace

std::filesystem::path next_backup_path(const std::filesystem::path& dir, std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string base = std::string(kPrefix) + stamp;
  std::error_code ec;
  std::filesystem::path file = dir / (base + std::string(kSuffix));
  for (int n = 2; std::filesystem::exists(file, ec); ++n) file = dir / (base + "-" + std::to_string(n) + std::string(kSuffix));
  return file;
}

void prune_backups(const std::filesystem::path& dir, std::size_t keep) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that can't be opened gives an end iterator, so nothing is removed.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && is_backup_name(name)) names.push_back(name);
  }
  if (names.size() <= keep) return;
  std::sort(names.begin(), names.end(), older);
  // Adding keep to i avoids an unsigned subtraction: 5 names with keep 3 remove indexes 0 and 1.
  for (std::size_t i = 0; i + keep < names.size(); ++i) std::filesystem::remove(dir / names[i], ec);
}

BackupSchedule::BackupSchedule(std::chrono::milliseconds interval, std::function<void()> take)
    : interval_(interval), take_(std::move(take)), thread_([this] { loop(); }) {}

BackupSchedule::~BackupSchedule() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // A copy under way is waited for, since the loop sees stopping_ only after take_ returns.
  thread_.join();
}

void BackupSchedule::request() {
  {
    const std::lock_guard lock(mutex_);
    requested_ = true;
  }
  wake_.notify_all();
}

void BackupSchedule::loop() {
  std::unique_lock lock(mutex_);
  auto next = std::chrono::steady_clock::now() + interval_;
  for (;;) {
    const auto woken = [&] { return stopping_ || requested_; };
    const bool timed = interval_.count() > 0;
    if (timed) {
      wake_.wait_until(lock, next, woken);
    } else {
      wake_.wait(lock, woken);
    }
    if (stopping_) return;
    const bool due = timed && std::chrono::steady_clock::now() >= next;
    if (!requested_ && !due) continue;
    // Cleared before the copy starts, so a request made during it leads to another copy, while
    // several made before it share this one.
    requested_ = false;
    // Counted from now, so turns missed during a long wait are not made up; a request alone leaves
    // the next turn where it was.
    if (due) next = std::chrono::steady_clock::now() + interval_;
    lock.unlock();
    take_();
    lock.lock();
  }
}

}  // namespace poromina::server
