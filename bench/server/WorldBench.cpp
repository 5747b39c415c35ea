// The cost of a kill report and of each answer as the stored players grow:
// with the order-statistic ranking they stay flat (logarithmic) from 1,000
// to 1,000,000 players. Scores are drawn from a narrow range, so many
// players are close or tied, the case that made a report walk the list.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "server/RequestHandler.h"
#include "server/World.h"

namespace poromina::server {
namespace {

class BenchClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override { return now; }
  LocalTime local_now() const override { return LocalTime{2026, 12, 24, 12, 0}; }
  std::chrono::steady_clock::time_point now{};
};

// A world of `count` stored players, half of them with kills today, and the
// first 20,000 logged in (as many as one process holds).
struct StoredWorld {
  explicit StoredWorld(std::size_t count) : world(rules(), clock), handler(world, HandlerSettings{}) {
    std::mt19937_64 random(42);
    WorldSnapshot snapshot;
    snapshot.counters = WorldCounters{1, 1'000'000'000};
    snapshot.players.reserve(count);
    const std::int32_t today = day_key(clock.local_now());
    for (std::size_t i = 0; i < count; ++i) {
      PlayerRecord r;
      r.id = i + 1;
      r.key = "key-" + std::to_string(i);
      r.name = "player" + std::to_string(i);
      r.prefecture = static_cast<std::int16_t>(1 + random() % 47);
      r.country = 1;
      r.total = random() % 5000;
      r.daily = i % 2 == 0 ? random() % 500 : 0;
      r.daily_day = today;
      snapshot.players.push_back(std::move(r));
    }
    for (std::int16_t p = 1; p <= 47; ++p) snapshot.prefectures.push_back(AreaTotal{p, random() % 1'000'000});
    snapshot.countries.push_back(AreaTotal{1, 50'000'000});
    std::string error;
    if (!world.restore(snapshot, &error)) throw std::runtime_error(error);
    const std::size_t online = std::min<std::size_t>(count, 20'000);
    for (std::size_t i = 0; i < online; ++i) players.push_back(world.login("key-" + std::to_string(i), "p"));
    clock.now += std::chrono::hours(1);  // every player has full credit
  }

  static WorldRules rules() {
    WorldRules r;
    r.lap_population = std::vector<std::uint64_t>(kLapCount, 1'000'000'000);
    r.kills_per_second = 10'000;
    return r;
  }

  PlayerId any(std::mt19937& random) const { return players[random() % players.size()]; }

  BenchClock clock;
  World world;
  RequestHandler handler;
  std::vector<PlayerId> players;
};

// Built once per size, for all the benchmarks of that size.
class Worlds {
 public:
  StoredWorld& of(std::size_t count) {
    auto& slot = worlds_[count];
    if (!slot) slot = std::make_unique<StoredWorld>(count);
    return *slot;
  }

 private:
  std::map<std::size_t, std::unique_ptr<StoredWorld>> worlds_;
};

void kill_report(benchmark::State& state, Worlds& worlds) {
  StoredWorld& w = worlds.of(static_cast<std::size_t>(state.range(0)));
  std::mt19937 random(1);
  std::size_t reports = 0;
  for (auto _ : state) {
    // 1 to 10 kills: the reporter moves up past players with close scores.
    const KillOutcome outcome = w.world.report_kills(w.any(random), 1 + random() % 10, 13, 1);
    benchmark::DoNotOptimize(outcome);
    w.clock.now += std::chrono::milliseconds(1);
    // A save a second at 20,000 players, as the server does: the report
    // copies its player into the batch, which the save takes and the store
    // hands back.
    if (++reports % 6'666 == 0) {
      state.PauseTiming();
      w.world.recycle(w.world.take_pending_changes());
      state.ResumeTiming();
    }
  }
  w.world.mark_saved();
}

// One request through the handler: decoding, the world's answer, encoding.
void answer(benchmark::State& state, Worlds& worlds, std::vector<std::uint8_t> request) {
  StoredWorld& w = worlds.of(static_cast<std::size_t>(state.range(0)));
  std::mt19937 random(2);
  for (auto _ : state) {
    HandleResult result = w.handler.handle(w.any(random), request);
    benchmark::DoNotOptimize(result);
  }
}

// What the game thread spends on a save now: taking the batch the world
// gathered as players changed (their records are copied in report_kills).
void save_snapshot(benchmark::State& state, Worlds& worlds) {
  StoredWorld& w = worlds.of(static_cast<std::size_t>(state.range(0)));
  std::mt19937 random(3);
  for (auto _ : state) {
    state.PauseTiming();
    // A second of play at 20,000 players: a third of them report.
    for (std::size_t i = 0; i < w.players.size() / 3; ++i) w.world.report_kills(w.any(random), 3, 13, 1);
    w.clock.now += std::chrono::seconds(1);
    state.ResumeTiming();
    WorldChanges changes = w.world.take_pending_changes();
    benchmark::DoNotOptimize(changes);
    state.PauseTiming();
    w.world.recycle(std::move(changes));  // as the store hands it back once written
    state.ResumeTiming();
  }
}

// What the game thread spends on each view from the shared store: 12,500
// players online on this server, the standings of a third of them read.
void apply_view(benchmark::State& state) {
  BenchClock clock;
  World world(StoredWorld::rules(), clock);
  WorldSnapshot empty;
  empty.counters = WorldCounters{1, 1'000'000'000};
  if (!world.restore(empty, nullptr)) throw std::runtime_error("restore");
  constexpr std::size_t kOnline = 12'500;
  std::vector<std::string> keys;
  SharedView all;
  for (std::size_t i = 0; i < kOnline; ++i) {
    keys.push_back("key-" + std::to_string(i));
    world.login(keys.back(), "p");
    all.standings.emplace(keys.back(), SharedStanding{i, i + 1, i + 1, {}});
  }
  world.apply_shared(std::move(all));
  std::mt19937 random(4);
  for (auto _ : state) {
    state.PauseTiming();
    SharedView view;
    for (std::size_t i = 0; i < kOnline / 3; ++i) {
      view.standings.emplace(keys[random() % kOnline], SharedStanding{i, i + 1, i + 1, {}});
    }
    state.ResumeTiming();
    world.apply_shared(std::move(view));
  }
}

void register_all(const std::shared_ptr<Worlds>& worlds) {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
  };
  const auto each = [&](const char* name, std::vector<std::uint8_t> request) {
    sizes(benchmark::RegisterBenchmark(name, [worlds, request](benchmark::State& s) { answer(s, *worlds, request); }));
  };
  sizes(benchmark::RegisterBenchmark("World/KillReport", [worlds](benchmark::State& s) { kill_report(s, *worlds); }));
  each("Answer/Population", {0x67, 0x00});
  each("Answer/LoginCount", {0x6d, 0x00});
  each("Answer/RankingTotal", {0x69, 0x00, 0x01, 0x00});
  each("Answer/RankingPeripheral", {0x69, 0x00, 0x02, 0x00});
  each("Answer/RankingDaily", {0x69, 0x00, 0x00, 0x00});
  each("Answer/PrefectureRanking", {0x6a, 0x00, 0x01, 0x00});
  each("Answer/CountryRanking", {0x6b, 0x00, 0x01, 0x00});
  sizes(benchmark::RegisterBenchmark("World/SaveSnapshot", [worlds](benchmark::State& s) { save_snapshot(s, *worlds); })
            ->Iterations(20));
  benchmark::RegisterBenchmark("World/ApplySharedView", apply_view)->Unit(benchmark::kMicrosecond);
}

}  // namespace
}  // namespace poromina::server

int main(int argc, char** argv) {
  poromina::server::register_all(std::make_shared<poromina::server::Worlds>());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
