#pragma once
// Command line of poromina-load. Everything is bounded: the player count,
// the run time, the rate and the number of processes, and the server must be
// on this machine's loopback.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace poromina::load {

struct LoadOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  int players = 0;
  std::chrono::seconds seconds{0};
  double rate = 1.0;                            // divides every period
  std::optional<std::chrono::milliseconds> ramp;  // connects spread over this; default from the count
  int processes = 0;                            // 0: one per kMaxPlayersPerProcess
  std::optional<int> server_pid;
  std::vector<std::string> sources;  // loopback addresses the players connect from, in turn
  std::optional<std::uint16_t> metrics_port;  // the server's /metrics, on the same host
  std::chrono::seconds ranking_every{60};
  std::chrono::seconds chat_every{36000};
  bool help = false;
};

inline constexpr int kMaxPlayers = 100'000;
inline constexpr int kMaxPlayersPerProcess = 1'250;
inline constexpr int kMaxProcesses = 64;
inline constexpr std::size_t kMaxSources = 250;
inline constexpr std::chrono::seconds kMaxSeconds{3600};

bool parse_load_options(const std::vector<std::string>& args, LoadOptions& out, std::string* error);
std::string load_usage();
// True for 127.0.0.0/8, ::1 and ::ffff:127.x.y.z.
bool is_loopback_address(const std::string& address);

}  // namespace poromina::load
