/*
 * Reads the open-files limit, lifts the soft value to the hard one and describes the outcome in
 * one line. A failure is reported only through that text and leaves the old limit in force.
 */
#include "server/OpenFileLimit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace poromina::server {
namespace {

std::string describe(rlim_t value) { return value == RLIM_INFINITY ? "unlimited" : std::to_string(value); }

}  // namespace

std::string raise_open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return std::string("open files: cannot read the limit: ") + std::strerror(errno);
  }
  // Kept for the message, because rlim_cur is overwritten before the call that may fail.
  const rlim_t before = limit.rlim_cur;
  if (limit.rlim_cur != limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      return "open files: limit stays at " + describe(before) + ", cannot raise it to " +
             describe(limit.rlim_max) + ": " + std::strerror(errno);
    }
  }
  return "open files: limit " + describe(limit.rlim_cur) + " (was " + describe(before) + ", hard limit " +
         describe(limit.rlim_max) + ")";
}

}  // namespace poromina::server
