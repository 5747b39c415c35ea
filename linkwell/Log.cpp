#include "linkwell/Log.h"

#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/LogSummary.h"

namespace linkwell {
namespace {

void write_line(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// Problems come from the network thread and from callers of the C interface.
class ProblemLog {
 public:
  void note(int slot, std::string_view what) {
    const std::string line = "linkwell[" + std::to_string(slot) + "]: " + std::string(what);
    std::lock_guard lock(mutex_);
    summary_.flush_due();
    summary_.note("\"" + problem_kind(slot, what) + "\"", line);
  }
  void flush() {
    std::lock_guard lock(mutex_);
    summary_.flush();
  }
 private:
  std::mutex mutex_;
  poromina::platform::LogSummary summary_{write_line};
};

// Like the library instance, the C interface gives it nowhere else to live.
// Never destroyed: threads that end during exit may still report.
ProblemLog& process_problem_log() {
  static ProblemLog* const log = new ProblemLog;
  return *log;
}

}  // namespace

std::string problem_kind(int slot, std::string_view what) {
  std::string kind = "linkwell[" + std::to_string(slot) + "]: ";
  bool in_digits = false;
  for (char c : what) {
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digit) kind += c;
    else if (!in_digits) kind += '#';
    in_digits = digit;
  }
  return kind;
}

void log_problem(int slot, std::string_view what) { process_problem_log().note(slot, what); }

void flush_problems() { process_problem_log().flush(); }

}  // namespace linkwell
