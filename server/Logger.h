#pragma once
// One line per event, prefixed with the local time; safe to call from the
// game thread and the HTTP threads at once. The sink is stderr unless a
// test or an embedding app gives another.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace poromina::server {

class Logger {
 public:
  using Sink = std::function<void(std::string_view line)>;

  Logger();  // writes to stderr
  explicit Logger(Sink sink);

  void log(std::string_view line);

 private:
  std::mutex mutex_;
  Sink sink_;
};

}  // namespace poromina::server
