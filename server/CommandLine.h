#pragma once
// The program's options; they override the config file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/ServerConfig.h"

namespace poromina::server {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<LogLevel> log_level;
  bool migrate = false;  // copy the SQLite world in data_dir into --store, then exit
  bool check = false;    // `check`: read the world (data_dir's, or --world) without serving it, then exit
  std::optional<std::filesystem::path> world_file;  // --world, for check
  std::optional<Endpoint> listen;
  std::optional<Endpoint> http;
  std::optional<Endpoint> websocket;
  std::optional<std::filesystem::path> web_root;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> config_file;
  std::optional<std::string> store;  // redis://HOST:PORT[/DB]
};

// false with a reason on an unknown option or a bad value.
bool parse_command_line(const std::vector<std::string>& args, CommandLine& out, std::string* error);
void apply_command_line(const CommandLine& line, ServerConfig& config);
std::string usage_text();

}  // namespace poromina::server
