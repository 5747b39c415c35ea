/*
 * Turns argument lists into a CommandLine with parse_command_line, then lays the result over a
 * ServerConfig with apply_command_line. Parsing touches no config, so refused arguments are
 * checked from the return value and the error text alone.
 */
#include "server/CommandLine.h"

#include <gtest/gtest.h>

namespace poromina::server {
namespace {

// The config file's path is checked on the parsed line and the other options on the config they
// were applied to.
TEST(CommandLine, OptionsOverrideTheConfig) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(parse_command_line({"--listen", "0.0.0.0:7001", "--http", "[::1]:8001", "--data-dir", "/var/p",
                                  "--config", "s.toml", "--websocket", "127.0.0.1:7002", "--web-root", "build/web"},
                                 line, &error))
      << error;
  ServerConfig config;
  apply_command_line(line, config);
  EXPECT_EQ(to_string(config.game_listen), "0.0.0.0:7001");
  EXPECT_EQ(to_string(config.status.listen), "[::1]:8001");
  EXPECT_EQ(config.data_dir, std::filesystem::path("/var/p"));
  EXPECT_EQ(line.config_file, std::filesystem::path("s.toml"));
  ASSERT_TRUE(config.websocket.listen);
  EXPECT_EQ(to_string(*config.websocket.listen), "127.0.0.1:7002");
  EXPECT_EQ(config.status.web_root, std::filesystem::path("build/web"));
}

TEST(CommandLine, BadOptionsAreRefused) {
  // Among these, 99999 is above the highest port, 65535, and --world is refused both without check
  // before it and with check but no usable path after it.
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "7000"}, {"--listen"}, {"--listen", "7000"}, {"--http", "h:99999"}, {"--data-dir", ""},
      {"--websocket", "nohost"}, {"--web-root", ""}, {"--world", "w.sqlite3"}, {"check", "--world"},
      {"check", "--world", ""},
  };
  for (const auto& args : cases) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(parse_command_line(args, line, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
  CommandLine help;
  ASSERT_TRUE(parse_command_line({"--help"}, help, nullptr));
  EXPECT_TRUE(help.help);
}

TEST(CommandLine, CheckTakesAWorldOrTheSettingsThatNameOne) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(parse_command_line({"check", "--world", "backups/w.sqlite3"}, line, &error)) << error;
  EXPECT_TRUE(line.check);
  EXPECT_EQ(line.world_file, std::filesystem::path("backups/w.sqlite3"));
  // The same CommandLine is parsed into again, so the world_file left by the first call must be
  // cleared for the check below to hold.
  ASSERT_TRUE(parse_command_line({"check", "--config", "s.toml"}, line, &error)) << error;
  EXPECT_TRUE(line.check);
  EXPECT_FALSE(line.world_file);
  EXPECT_EQ(line.config_file, std::filesystem::path("s.toml"));
  // Only as the first word: elsewhere it is no option.
  EXPECT_FALSE(parse_command_line({"--config", "s.toml", "check"}, line, &error));
}

}  // namespace
}  // namespace poromina::server
