#pragma once
// What one process of simulated players saw: per message kind the requests
// sent, the answers matched and their latencies (in the measured window),
// and every failure. Merged across processes through a pipe.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace poromina::load {

enum class RequestKind : std::uint8_t { Population, LoginCount, KillReport, Ranking, Chat, Count };
inline constexpr std::size_t kKindCount = static_cast<std::size_t>(RequestKind::Count);
const char* kind_name(RequestKind kind);

struct KindStats {
  std::uint64_t sent = 0;
  std::uint64_t answered = 0;
  std::uint64_t sent_in_window = 0;
  std::vector<std::uint32_t> latency_us;  // answers to requests sent in the window
};

struct LoadStats {
  std::array<KindStats, kKindCount> kinds{};
  std::uint64_t connected = 0;
  std::uint64_t connect_failures = 0;
  std::uint64_t refused = 0;        // WELCOME other than 0, or no WELCOME in time
  std::uint64_t disconnects = 0;    // BYE or a closed socket before the end
  std::uint64_t bad_frames = 0;     // broken framing or an answer nobody asked for
  std::uint64_t unanswered = 0;     // still waiting when the run ended
  std::uint64_t chat_received = 0;  // every line seen, others' included
  // From a line being said to each player receiving it, for lines received
  // in the window (the said time travels in the line's text).
  std::vector<std::uint32_t> chat_arrival_us;
  std::uint64_t pings_answered = 0;
  std::uint64_t kills_sent = 0;  // over the whole run, so a drill can check the world's totals
  // Population answers that went back: a lower lap, or a higher population
  // within the lap, than the player's answer before.
  std::uint64_t steps_back = 0;
  double connect_seconds = 0;       // until the last player was welcomed

  KindStats& of(RequestKind kind) { return kinds[static_cast<std::size_t>(kind)]; }
  const KindStats& of(RequestKind kind) const { return kinds[static_cast<std::size_t>(kind)]; }
  std::uint64_t errors() const { return connect_failures + refused + disconnects + bad_frames + unanswered; }

  void merge(LoadStats&& other);
  std::string serialize() const;
  // False on a truncated or malformed record.
  bool deserialize(const std::string& bytes);
};

struct Percentiles {
  double p50_ms = 0;
  double p99_ms = 0;
  double max_ms = 0;
};
// Sorts the samples in place.
Percentiles percentiles(std::vector<std::uint32_t>& latency_us);

}  // namespace poromina::load
