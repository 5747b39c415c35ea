#pragma once
// The shared world as a store shared by several servers last reported it:
// what the players of this server are answered from, without asking the
// store while they wait.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/ServerMessage.h"
#include "server/WorldRecords.h"

namespace poromina::server {

struct SharedStanding {
  std::uint64_t total = 0;
  std::uint64_t rank = 0;        // 1-based
  std::uint64_t daily_rank = 0;  // 0 with no kills today
  std::vector<NamedRow> peripheral;  // from 11 places above `rank`
};

struct LiveServer {
  std::string address;  // HOST:PORT players connect to
  std::size_t online = 0;
};

struct SharedView {
  // The last of this server's batches that the view includes (0: all so far).
  std::uint64_t through_batch = 0;
  WorldCounters counters;
  std::size_t online = 0;  // over every live server
  std::vector<LiveServer> servers;
  std::uint64_t players = 0;
  std::uint64_t daily_players = 0;
  std::vector<NamedRow> top_total;
  std::vector<NamedRow> top_daily;
  std::vector<AreaRow> prefectures;  // in ranking order
  std::vector<AreaRow> countries;
  std::unordered_map<std::string, SharedStanding> standings;  // by player key, this server's players
  // What other servers spent of the bounds of the addresses this server
  // reported, since the view before.
  std::vector<AddressSpend> spent_elsewhere;
};

// Reads of one player from the shared store off the game thread; `done`
// runs on the reader's thread, with nullopt when the read failed or the
// store does not know the player.
class PeripheralReader {
 public:
  struct Answer {
    std::uint64_t rank = 0;
    std::uint64_t players = 0;
    std::vector<NamedRow> rows;
  };
  using Done = std::function<void(std::optional<Answer>)>;
  using StandingDone = std::function<void(std::optional<SharedStanding>)>;
  virtual ~PeripheralReader() = default;
  // false when too many reads wait: the caller answers from memory instead.
  virtual bool read_peripheral(const std::string& key, Done done) = 0;
  // The player's total, ranks and peripheral rows, for a player just logged in.
  virtual bool read_standing(const std::string& key, StandingDone done) = 0;
};

// Hands a chat line said on this server to the shared store as it is said,
// so the other servers' players get it without waiting for the next batch.
class ChatPublisher {
 public:
  virtual ~ChatPublisher() = default;
  virtual void publish_chat(const ChatLine& line) = 0;
};

// The live server with the fewest players; nullptr when there is none.
const LiveServer* least_loaded(const std::vector<LiveServer>& servers);

}  // namespace poromina::server
