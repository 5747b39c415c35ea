#include "server/Logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace poromina::server {
namespace {

// Each level keeps what is at or above it; problems say what they are.
TEST(Logger, LevelDropsWhatIsBelowIt) {
  const struct {
    LogLevel level;
    std::vector<std::string> kept;
  } cases[] = {
      {LogLevel::info, {"event", "warning: odd", "error: broken"}},
      {LogLevel::warning, {"warning: odd", "error: broken"}},
      {LogLevel::error, {"error: broken"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    Logger log([&lines](std::string_view line) { lines.emplace_back(line.substr(line.find(' ', 11) + 1)); });
    log.set_level(c.level);
    log.log("event");
    log.warn("odd");
    log.error("broken");
    EXPECT_EQ(lines, c.kept) << log_level_name(c.level);
  }
}

}  // namespace
}  // namespace poromina::server
