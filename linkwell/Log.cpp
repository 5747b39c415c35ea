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

// Built by appends: GCC 12 sees a false overlap in a chain of operator+.
std::string slot_prefix(int slot) {
  std::string prefix = "linkwell[";
  prefix.append(std::to_string(slot)).append("]: ");
  return prefix;
}

// Problems come from the network thread and from callers of the C interface.
class ProblemLog {
 public:
  void note(int slot, std::string_view what) {
    std::string line = slot_prefix(slot);
    line.append(what);
    std::string kind = "\"";
    kind.append(problem_kind(slot, what)).append("\"");
    std::lock_guard lock(mutex_);
    summary_.flush_due();
    summary_.note(kind, line);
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
  std::string kind = slot_prefix(slot);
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
