#pragma once
// Keeps repeated log lines from flooding a log: the first line of a kind is
// written, the repeats within the next few seconds are only counted, and the
// count is written once the window has passed (or at a flush). Used by the
// server for each connection's lines and by the client's engine log.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace poromina::platform {

class LogSummary {
 public:
  using Clock = std::chrono::steady_clock;
  using Write = std::function<void(std::string_view line)>;
  static constexpr std::chrono::seconds kWindow{5};

  explicit LogSummary(Write write) : write_(std::move(write)) {}

  // `kind` groups lines that are summarised together; `line` is what is
  // written when this one is not swallowed. True when this starts a count
  // held back (one that flush_due() will write).
  bool note(std::string_view kind, std::string_view line, Clock::time_point now = Clock::now());
  // Writes the counts still held back.
  void flush();
  // Writes the counts whose window has passed, and forgets the kinds that
  // have been quiet for a window; when the next count is due
  // (time_point::max() when none is held back).
  Clock::time_point flush_due(Clock::time_point now = Clock::now());

 private:
  struct Held {
    Clock::time_point window_start{};
    std::size_t swallowed = 0;
  };
  void write_count(const std::string& kind, std::size_t count);

  Write write_;
  std::map<std::string, Held, std::less<>> kinds_;
};

}  // namespace poromina::platform
