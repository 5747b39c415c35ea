#pragma once
// The real poromina-server on a world folder, for drills about the world
// file: started until it serves or exits, players made over the wire, and
// the world's rows read back from the file as the server stored them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"

namespace poromina::drills {

// Lets one loopback address make hundreds of players and kills.
std::string many_players_config();

class WorldServer {
 public:
  // `data_dir` holds world.sqlite3; `folder` takes the config, logs and output.
  WorldServer(std::filesystem::path folder, std::filesystem::path data_dir, std::string config = many_players_config());

  // true once it serves; false when it exited first (exit_status()) or did
  // not serve in time. `shell_prefix`, when given, is run before the server
  // in the same shell (limits, ignored signals).
  bool start(const std::string& shell_prefix = "");
  std::optional<int> stop(int signal_number, std::chrono::milliseconds limit = std::chrono::seconds(30));
  void kill_hard();
  // Writes `config` and has the running server read it again (SIGHUP).
  void reload(const std::string& config);
  std::optional<int> exit_status() const { return exit_; }
  std::uint16_t game_port() const { return game_port_; }
  std::string log() const;  // this run's
  pid_t pid() const { return child_ ? child_->pid() : -1; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path data_dir_;
  std::string config_;
  int runs_ = 0;
  std::uint16_t game_port_ = 0;
  std::optional<int> exit_;
  std::unique_ptr<e2e::ChildProcess> child_;
};

// The guid of drill player `n`.
std::string drill_guid(int n);
// Players first..last (inclusive) log in and report `kills(n)` each; false
// when one is not welcomed.
bool add_players(std::uint16_t port, int first, int last, int (*kills)(int));

// Every row of a world file as text, by table and primary key, without the
// checksums; nullopt when SQLite cannot read it.
struct WorldRows {
  std::map<std::string, std::map<std::string, std::vector<std::string>>> tables;
  std::size_t players() const;
  std::uint64_t total_kills() const;
};
std::optional<WorldRows> read_rows(const std::filesystem::path& world_file);
// What differs between two readings, as "players.key" and so on, one per column.
std::vector<std::string> changed_columns(const WorldRows& before, const WorldRows& after);

// Runs `poromina-server ARGS...`; the exit status and what it printed.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};
ToolRun run_server_tool(const std::filesystem::path& folder, const std::vector<std::string>& args);

void copy_world(const std::filesystem::path& from_dir, const std::filesystem::path& to_dir);

}  // namespace poromina::drills
