// The server link's drain loop: a frame step that drains a batch of one kind
// of message into the game scene or the ranking panel. Reports messages per
// second and the heap allocations per message made while draining; the
// receivers here keep nothing, so every allocation counted is the link's.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "bench/serverlink/CountingNew.h"
#include "bench/serverlink/ReplayLink.h"
#include "common/Constants.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"
#include "social/RankingScript.h"
#include "tests/support/SessionRig.h"

namespace poromina::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kMessagesPerFrame = 64;

void put_le(Bytes& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes population_message() {
  Bytes m;
  put_le(m, 101, 2);
  put_le(m, 7'000'000'000ULL, 8);
  put_le(m, 123'456, 4);
  put_le(m, 789, 4);
  put_le(m, 3, 2);
  return m;
}

// A peripheral answer: its rows and then move(), the longest path.
Bytes ranking_message(int rows) {
  constexpr std::string_view kName = "\xE3\x82\xB4\xE3\x83\x96\xE3\x83\xAA\xE3\x83\xB3";  // four kana
  Bytes m;
  put_le(m, 102, 2);
  put_le(m, static_cast<std::uint16_t>(Constants::PERIPHERAL), 2);
  put_le(m, 40, 4);
  put_le(m, 0, 4);
  put_le(m, static_cast<std::uint64_t>(rows), 2);
  for (int k = 0; k < rows; ++k) {
    put_le(m, kName.size(), 2);
    m.insert(m.end(), kName.begin(), kName.end());
    put_le(m, 1000U - static_cast<unsigned>(k), 4);
  }
  return m;
}

class QuietScene final : public GameSceneScript {
 public:
  void recv_population(std::uint64_t p, std::uint32_t total_point, std::uint32_t total_rank,
                       std::int16_t lap) override {
    benchmark::DoNotOptimize(p + total_point + total_rank + static_cast<std::uint64_t>(lap));
  }
};

class QuietRanking final : public RankingScript {
 public:
  void add_node_peripheral(std::uint32_t rank, std::uint32_t myrank, std::string_view name,
                           std::uint32_t point) override {
    benchmark::DoNotOptimize(rank + myrank + point + name.size());
  }
  void move() override { benchmark::ClobberMemory(); }
};

// The session and its started link, authenticated, in the game scene with
// the ranking panel open under "Canvas".
class World {
 public:
  World() {
    SingletonScript& session = rig_.session();
    link_ = &rig_.link();
    link_->cstatus = CONNECTION_STATUS::AUTHENTICATED;
    session.sstatus = SCENE_STATUS::GAME_SCENE;
    rig_.engine().create_object("GameSceneObject").add_component<QuietScene>().is_panel = true;
    engine::GameObject& canvas = rig_.engine().create_object("Canvas");
    engine::GameObject& panel = rig_.engine().create_object("PanelRanking");
    panel.add_component<QuietRanking>();
    panel.set_parent(&canvas, false);
  }

  GameServerScript& link() { return *link_; }

 private:
  testing::SessionRig rig_;
  GameServerScript* link_ = nullptr;
};

void drain(benchmark::State& state, Bytes message) {
  World world;
  ReplayLink::instance().replay(std::move(message), kMessagesPerFrame);
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocations_so_far();
    world.link().update();  // one frame step: info code, then the drain loop
    allocations += allocations_so_far() - before;
  }
  const auto messages = static_cast<double>(state.iterations()) * kMessagesPerFrame;
  state.counters["messages_per_s"] = benchmark::Counter(messages, benchmark::Counter::kIsRate);
  state.counters["allocs_per_message"] = static_cast<double>(allocations) / messages;
}

void BM_DrainPopulation(benchmark::State& state) { drain(state, population_message()); }
void BM_DrainRanking30Rows(benchmark::State& state) { drain(state, ranking_message(30)); }

BENCHMARK(BM_DrainPopulation);
BENCHMARK(BM_DrainRanking30Rows);

}  // namespace
}  // namespace poromina::bench
