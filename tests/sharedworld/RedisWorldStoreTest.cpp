// The Redis store on its own, against a redis-server of the test's: the same
// world rules as the in-memory world, batches applied once, ties in order.

#include "server/RedisWorldStore.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "server/RedisScripts.h"
#include "server/SqliteWorldStore.h"
#include "server/WorldMigration.h"
#include "tests/server/TestSupport.h"
#include "tests/sharedworld/RedisProcess.h"

namespace poromina::sharedworld {
namespace {

using namespace std::chrono_literals;
using server::WorldChanges;

// What the store logged, from its threads.
struct LoggedLines {
  bool has(std::string_view text) {
    const std::lock_guard lock(mutex);
    return lines.find(text) != std::string::npos;
  }
  std::mutex mutex;
  std::string lines;
  server::Logger log{[this](std::string_view line) {
    const std::lock_guard lock(mutex);
    lines += line;
    lines += '\n';
  }};
};

// A redis-server of the test's beside the fixture's (a replica, a daily
// primary), with a connection to ask it things.
struct OtherRedis {
  std::string says(const std::vector<std::string>& command) const {
    std::string why;
    auto reply = admin->command(command, &why);
    if (!reply) return {};
    if (reply->type == REDIS_REPLY_INTEGER) return std::to_string(reply->integer);
    return reply->str ? std::string(reply->str, reply->len) : std::string();
  }
  std::unique_ptr<RedisProcess> process;
  server::RedisAddress address;
  std::unique_ptr<server::RedisConnection> admin;
};

// Rules with one starting population per lap, lap 1 first, and a kill rate high enough for the
// small counts used here.
server::WorldRules laps_of(std::vector<std::uint64_t> populations) {
  server::WorldRules rules;
  rules.lap_population = std::move(populations);
  rules.kills_per_second = 1000;
  return rules;
}

class RedisWorldStoreTest : public ::testing::Test {
 protected:
  // Every test gets its own Redis in its own folder, so no keys carry over from another test. The
  // admin connection is separate from the store's, to set and read the raw keys behind the store's
  // back.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    redis_ = std::make_unique<RedisProcess>(dir_.path() / "redis");
    ASSERT_TRUE(redis_->start()) << redis_->error();
    std::string error;
    admin_ = server::RedisConnection::open(address(), 2s, &error);
    ASSERT_TRUE(admin_) << error;
  }

  server::RedisAddress address() const {
    server::RedisAddress a;
    a.port = redis_->port();
    return a;
  }

  std::unique_ptr<server::RedisWorldStore> open_store(const std::string& id,
                                                      const server::RedisAddress* daily = nullptr) {
    server::RedisStoreSettings s;
    s.address = address();
    if (daily) s.daily_address = *daily;
    s.server_id = id;
    s.rules = rules_;
    std::string error;
    auto store = server::RedisWorldStore::open(s, log_, clock_, &error);
    EXPECT_TRUE(store) << error;
    return store;
  }

  // Started in a folder of its own, or nullptr with the failure recorded;
  // with `replica_of`, once it holds that Redis's copy.
  std::unique_ptr<OtherRedis> start_other(const std::string& name, int replica_of = 0) {
    auto out = std::make_unique<OtherRedis>();
    out->process = std::make_unique<RedisProcess>(dir_.path() / name, "", replica_of);
    if (!out->process->start()) {
      ADD_FAILURE() << out->process->error();
      return nullptr;
    }
    out->address.port = out->process->port();
    std::string error;
    out->admin = server::RedisConnection::open(out->address, 2s, &error);
    if (!out->admin) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (replica_of != 0 && out->says({"INFO", "replication"}).find("master_link_status:up") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    return out;
  }

  // Runs any command and gives the reply as text, integers included. A missing field and a failed
  // command both come back empty, but only the failure is reported as an error.
  std::string get(const std::vector<std::string>& command) {
    std::string error;
    auto reply = admin_->command(command, &error);
    EXPECT_TRUE(reply) << error;
    if (!reply) return {};
    if (reply->type == REDIS_REPLY_INTEGER) return std::to_string(reply->integer);
    return reply->str ? std::string(reply->str, reply->len) : std::string();
  }

  void check_migration(const server::RedisAddress* daily);

  // Members are destroyed in reverse order, so the admin connection and the Redis process go
  // before the folder they use.
  server::test::TempDir dir_;
  std::unique_ptr<RedisProcess> redis_;
  std::unique_ptr<server::RedisConnection> admin_;
  server::WorldRules rules_ = laps_of({100, 200, 300, 400, 500, 600, 700, 800, 900});
  server::test::FakeClock clock_;
  server::Logger log_{[](std::string_view) {}};
};

// The lap table of the in-memory world, run through the shared store's script.
TEST_F(RedisWorldStoreTest, LapRolloverFollowsTheWorldsRules) {
  struct Case {
    const char* name;
    std::int16_t lap;
    std::uint64_t population;
    std::uint32_t kills;
  };
  // Worked from lap 1 with 100 left: 150 kills leave lap 2 at 200 - 50 = 150, and 350 kills use up
  // 100 and 200 and leave lap 3 at 300 - 50 = 250. On lap 9, 10 kills on 10 put the population
  // back to 900.
  const Case cases[] = {
      {"kills below the population", 1, 100, 99},
      {"reaching 0 starts the next lap in full", 1, 100, 100},
      {"the excess carries into the next lap", 1, 100, 150},
      {"several laps in one report", 1, 100, 350},
      {"lap 9 is the last and starts again in full", 9, 10, 10},
      {"no kills, no change", 4, 7, 0},
  };
  auto store = open_store("s1");
  ASSERT_TRUE(store);
  // The in-memory World supplies the expected values, so both implementations are held to one
  // rule. One store serves all the cases while HSET moves the world under it, so the script must
  // work from what Redis holds.
  for (const auto& c : cases) {
    server::World world(rules_, clock_);
    server::WorldSnapshot snapshot;
    snapshot.counters = server::WorldCounters{c.lap, c.population};
    ASSERT_TRUE(world.restore(snapshot, nullptr));
    const auto p = world.login("key", "p");
    // The rules cap kills per second, so the clock moves on before the report; a minute at 1000 a
    // second leaves ample room for the largest case, 350.
    clock_.advance(60s);
    world.report_kills(p, c.kills, 1, 1);

    get({"HSET", "{pm}:world", "lap", std::to_string(c.lap), "population", std::to_string(c.population)});
    WorldChanges changes;
    changes.population_kills = c.kills;
    std::string error;
    // The flush must succeed before the admin connection reads the hash, as save() alone does not
    // show that the batch was written.
    ASSERT_TRUE(store->save(changes, &error) && store->flush(&error)) << error;
    EXPECT_EQ(get({"HGET", "{pm}:world", "lap"}), std::to_string(world.counters().lap)) << c.name;
    EXPECT_EQ(get({"HGET", "{pm}:world", "population"}), std::to_string(world.counters().population)) << c.name;
  }
}

// A write whose answer was lost is sent again as it was: it must count once.
TEST_F(RedisWorldStoreTest, ABatchSentTwiceCountsOnce) {
  std::vector<std::string> apply{"EVAL", server::redis_script::kApply, "0", "s1", "7", "0 127.0.0.1:1", "5000", "30"};
  for (const auto lap : rules_.lap_population) apply.push_back(std::to_string(lap));
  apply.insert(apply.end(), {"1", "k1", "alice", "3", "1", "30", "20250307", "30", "0", "0", "0", "0"});
  std::string error;
  ASSERT_TRUE(admin_->command(apply, &error)) << error;
  ASSERT_TRUE(admin_->command(apply, &error)) << error;
  EXPECT_EQ(get({"HGET", "{pm}:world", "population"}), "70");
  EXPECT_EQ(get({"HGET", "{pm}:p:k1", "total"}), "30");
  apply[4] = "8";  // the next batch of that server
  ASSERT_TRUE(admin_->command(apply, &error)) << error;
  EXPECT_EQ(get({"HGET", "{pm}:world", "population"}), "40");
  EXPECT_EQ(get({"HGET", "{pm}:p:k1", "total"}), "60");
  apply[4] = "7";  // an earlier part, resent after a later one went through
  ASSERT_TRUE(admin_->command(apply, &error)) << error;
  EXPECT_EQ(get({"HGET", "{pm}:p:k1", "total"}), "60");
}

// More players than one script call takes: sent in parts, every one counted once.
TEST_F(RedisWorldStoreTest, ALargeBatchIsAppliedWhole) {
  rules_.lap_population.assign(server::kLapCount, 100000);
  auto store = open_store("s1");
  ASSERT_TRUE(store);
  WorldChanges changes;
  const std::int32_t today = server::day_key(clock_.local_now());
  for (int i = 0; i < 1234; ++i) {
    std::string key = std::to_string(i);
    key.insert(key.begin(), 'k');
    changes.players.push_back(server::PlayerRecord{0, key, key});
    changes.player_kills.push_back(server::PlayerKills{key, 1, 1, today});
  }
  changes.population_kills = 1234;
  std::string error;
  ASSERT_TRUE(store->save(changes, &error) && store->flush(&error)) << error;
  EXPECT_EQ(get({"ZCARD", "{pm}:total"}), "1234");
  EXPECT_EQ(get({"HGET", "{pm}:world", "population"}), std::to_string(100000 - 1234));
  EXPECT_EQ(get({"HGET", "{pm}:p:k1233", "total"}), "1");
  // Again, now as players this server knows: their kills only, in parts too.
  ASSERT_TRUE(store->save(changes, &error) && store->flush(&error)) << error;
  EXPECT_EQ(get({"HGET", "{pm}:world", "population"}), std::to_string(100000 - 2 * 1234));
  for (const char* key : {"k0", "k600", "k1233"}) {
    EXPECT_EQ(get({"HGET", std::string("{pm}:p:") + key, "total"}), "2") << key;
    const std::string member = get({"HGET", std::string("{pm}:p:") + key, "m"});
    EXPECT_EQ(get({"ZSCORE", "{pm}:total", member}), "2") << key;
    EXPECT_EQ(get({"ZSCORE", "{pm}:daily:" + std::to_string(today), member}), "2") << key;
  }
}

// A batch whose parts all went in (plain parts of known players among them)
// but whose view failed is sent again, on a new connection: it counts once.
TEST_F(RedisWorldStoreTest, ABatchSentAgainAfterItsPartsWentInCountsOnce) {
  LoggedLines logged;
  server::Logger& log = logged.log;
  const auto has_logged = [&](const char* text) { return logged.has(text); };
  rules_.lap_population.assign(server::kLapCount, 100000);
  server::RedisStoreSettings s;
  s.address = address();
  s.server_id = "s1";
  s.rules = rules_;
  std::string error;
  auto store = server::RedisWorldStore::open(s, log, clock_, &error);
  ASSERT_TRUE(store) << error;
  WorldChanges changes;
  const std::int32_t today = server::day_key(clock_.local_now());
  for (int i = 0; i < 700; ++i) {
    const std::string key = "k" + std::to_string(i);
    changes.players.push_back(server::PlayerRecord{0, key, key});
    changes.player_kills.push_back(server::PlayerKills{key, 1, 1, today});
  }
  changes.population_kills = 700;
  ASSERT_TRUE(store->save(changes, &error) && store->flush(&error)) << error;  // written whole
  // The view reads the top rows' names: a key of the wrong type fails it after the parts went in.
  get({"RENAME", "{pm}:names", "{pm}:names-aside"});
  get({"SET", "{pm}:names", "in the way"});
  ASSERT_TRUE(store->save(changes, &error)) << error;  // now as known players: plain parts after the first
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!has_logged("writing to Redis failed") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(has_logged("writing to Redis failed"));
  get({"DEL", "{pm}:names"});
  get({"RENAME", "{pm}:names-aside", "{pm}:names"});
  ASSERT_TRUE(store->flush(&error)) << error;
  EXPECT_TRUE(has_logged("Redis is back"));
  EXPECT_EQ(get({"HGET", "{pm}:world", "population"}), std::to_string(100000 - 2 * 700));
  for (const char* key : {"k0", "k250", "k699"}) {
    EXPECT_EQ(get({"HGET", std::string("{pm}:p:") + key, "total"}), "2") << key;
    const std::string member = get({"HGET", std::string("{pm}:p:") + key, "m"});
    EXPECT_EQ(get({"ZSCORE", "{pm}:total", member}), "2") << key;
  }
}

// A player whose name and areas this server wrote already costs Redis their
// kills only; a changed name or area is written, and the totals stay exact.
TEST_F(RedisWorldStoreTest, APlayersRecordIsWrittenOnlyWhenItChanged) {
  auto store = open_store("s1");
  ASSERT_TRUE(store);
  const std::int32_t today = server::day_key(clock_.local_now());
  struct Step {
    const char* what;
    const char* name;
    std::int16_t prefecture;
    std::uint64_t kills;
    bool record_written;
  };
  const Step steps[] = {
      {"a new player is written whole", "alice", 3, 5, true},
      {"kills only", "alice", 3, 7, false},
      {"no area sent keeps the stored one", "alice", 0, 1, false},
      {"no kills, nothing changed", "alice", 3, 0, false},
      {"a new name is written", "bob", 3, 2, true},
      {"a new area is written", "bob", 4, 0, true},
      {"kills only again", "bob", 4, 10, false},
  };
  std::uint64_t total = 0;
  for (const Step& s : steps) {
    WorldChanges changes;
    changes.players = {server::PlayerRecord{0, "k1", s.name, s.prefecture, 0}};
    if (s.kills > 0) changes.player_kills = {server::PlayerKills{"k1", s.kills, s.kills, today}};
    changes.population_kills = s.kills;
    changes.online_keys = {"k1"};
    total += s.kills;
    // A mark on the stored record shows whether the batch wrote it.
    if (&s != &steps[0]) get({"HSET", "{pm}:p:k1", "name", "marked"});
    std::string error;
    ASSERT_TRUE(store->save(changes, &error) && store->flush(&error)) << error;
    EXPECT_EQ(get({"HGET", "{pm}:p:k1", "name"}), s.record_written ? s.name : "marked") << s.what;
    EXPECT_EQ(get({"HGET", "{pm}:p:k1", "prefecture"}), s.prefecture == 4 ? "4" : "3") << s.what;
    EXPECT_EQ(get({"HGET", "{pm}:p:k1", "total"}), std::to_string(total)) << s.what;
    const std::string member = get({"HGET", "{pm}:p:k1", "m"});
    if (s.record_written) {
      EXPECT_EQ(get({"HGET", "{pm}:names", member}), s.name) << s.what;
    }
    EXPECT_EQ(get({"ZSCORE", "{pm}:daily:" + std::to_string(today), member}), std::to_string(total)) << s.what;
    const auto view = store->take_view();
    ASSERT_TRUE(view) << s.what;
    EXPECT_EQ(view->standings.at("k1").total, total) << s.what;
    EXPECT_EQ(view->standings.at("k1").rank, 1u) << s.what;
  }
  EXPECT_EQ(get({"HGET", "{pm}:world", "population"}), std::to_string(100 - total));
}

// With a replica named for reads, the standings of players the writer knows
// are read there once it has confirmed the batch; without it, from the primary.
TEST_F(RedisWorldStoreTest, KnownPlayersStandingsComeFromTheReplicaThatHoldsTheBatch) {
  const auto replica = start_other("replica", redis_->port());
  ASSERT_TRUE(replica);
  std::string error;
  server::RedisStoreSettings s;
  s.address = address();
  s.read_address = replica->address;
  s.server_id = "s1";
  s.rules = rules_;
  auto store = server::RedisWorldStore::open(s, log_, clock_, &error);
  ASSERT_TRUE(store) << error;
  const std::int32_t today = server::day_key(clock_.local_now());
  std::map<std::string, std::uint64_t> totals;
  const auto batch = [&](const std::vector<std::pair<std::string, std::uint64_t>>& kills) {
    WorldChanges changes;
    for (const auto& [key, n] : kills) {
      changes.players.push_back(server::PlayerRecord{0, key, key});
      changes.player_kills.push_back(server::PlayerKills{key, n, n, today});
      changes.online_keys.push_back(key);
      totals[key] += n;
    }
    EXPECT_TRUE(store->save(changes, &error) && store->flush(&error)) << error;
    auto view = store->take_view();
    EXPECT_TRUE(view);
    return view ? *view : server::SharedView{};
  };
  const auto reads_on_replica = [&] {
    const std::string stats = replica->says({"INFO", "commandstats"});
    const auto at = stats.find("cmdstat_zscore:calls=");
    return at == std::string::npos ? 0ull : std::stoull(stats.substr(at + 21));
  };
  batch({{"a", 5}, {"b", 9}, {"c", 5}});  // written whole: the writer learns their members
  struct Round {
    const char* what;
    bool replica_up;
  };
  for (const Round& round : {Round{"from the replica", true}, Round{"the replica gone: from the primary", false}}) {
    if (!round.replica_up) replica->process->kill();
    const auto before = round.replica_up ? reads_on_replica() : 0;
    const server::SharedView view = batch({{"a", 1}, {"b", 1}, {"c", 2}});
    for (const char* key : {"a", "b", "c"}) {
      ASSERT_TRUE(view.standings.contains(key)) << round.what << " " << key;
      EXPECT_EQ(view.standings.at(key).total, totals[key]) << round.what << " " << key;
    }
    EXPECT_EQ(view.standings.at("b").rank, 1u) << round.what;
    EXPECT_EQ(view.standings.at("c").rank, 2u) << round.what;  // c's two kills a round pass a's one
    EXPECT_EQ(view.standings.at("a").daily_rank, 3u) << round.what;
    if (round.replica_up) {
      EXPECT_GT(reads_on_replica(), before) << round.what;
    }
    // A player logging in is looked up all the same, and the rows around them read.
    std::promise<std::optional<server::SharedStanding>> looked_up;
    ASSERT_TRUE(store->read_standing("b", [&](auto standing) { looked_up.set_value(std::move(standing)); }));
    const auto standing = looked_up.get_future().get();
    ASSERT_TRUE(standing) << round.what;
    EXPECT_EQ(standing->total, totals["b"]) << round.what;
    std::promise<std::optional<server::PeripheralReader::Answer>> around;
    ASSERT_TRUE(store->read_peripheral("c", [&](auto answer) { around.set_value(std::move(answer)); }));
    const auto answer = around.get_future().get();
    ASSERT_TRUE(answer) << round.what;
    EXPECT_EQ(answer->rank, 2u) << round.what;
  }
}

// With the daily rankings on a primary of their own, every daily kill goes
// there once and nowhere else, the view and a login's standing read their
// ranks there, and a batch whose world parts went in while that primary hung
// is sent again and counts once on both.
TEST_F(RedisWorldStoreTest, DailyRankingsOnTheirOwnPrimaryCountOnce) {
  LoggedLines logged;
  server::Logger& log = logged.log;
  const auto has_logged = [&](const char* text) { return logged.has(text); };
  const auto daily = start_other("daily");
  ASSERT_TRUE(daily);
  std::string error;
  rules_.lap_population.assign(server::kLapCount, 100000);
  server::RedisStoreSettings s;
  s.address = address();
  s.daily_address = daily->address;
  s.server_id = "s1";
  s.rules = rules_;
  s.timeout = 500ms;
  auto store = server::RedisWorldStore::open(s, log, clock_, &error);
  ASSERT_TRUE(store) << error;
  const std::int32_t today = server::day_key(clock_.local_now());
  const std::string today_key = "{pm}:daily:" + std::to_string(today);
  std::map<std::string, std::uint64_t> totals;
  const auto changes_of = [&](const std::vector<std::pair<std::string, std::uint64_t>>& kills) {
    WorldChanges changes;
    for (const auto& [key, n] : kills) {
      changes.players.push_back(server::PlayerRecord{0, key, "n" + key});
      changes.player_kills.push_back(server::PlayerKills{key, n, n, today});
      changes.online_keys.push_back(key);
      changes.population_kills += n;
      totals[key] += n;
    }
    return changes;
  };
  const auto batch = [&](const std::vector<std::pair<std::string, std::uint64_t>>& kills) {
    EXPECT_TRUE(store->save(changes_of(kills), &error) && store->flush(&error)) << error;
    auto view = store->take_view();
    EXPECT_TRUE(view);
    return view ? *view : server::SharedView{};
  };
  batch({{"a", 5}, {"b", 9}, {"c", 5}});  // written whole
  {
    const server::SharedView view = batch({{"a", 1}, {"b", 1}, {"c", 2}});  // kills only
    EXPECT_EQ(view.daily_players, 3u);
    ASSERT_EQ(view.top_daily.size(), 3u);
    EXPECT_EQ(view.top_daily[0].name, "nb");
    EXPECT_EQ(view.top_daily[0].points, 10u);
    EXPECT_EQ(view.top_daily[1].name, "nc");
    EXPECT_EQ(view.standings.at("b").daily_rank, 1u);
    EXPECT_EQ(view.standings.at("a").daily_rank, 3u);
    EXPECT_EQ(view.standings.at("c").total, 7u);
  }
  EXPECT_EQ(get({"EXISTS", today_key}), "0");
  std::promise<std::optional<server::SharedStanding>> looked_up;
  ASSERT_TRUE(store->read_standing("c", [&](std::optional<server::SharedStanding> st) { looked_up.set_value(st); }));
  const auto standing = looked_up.get_future().get();
  ASSERT_TRUE(standing);
  EXPECT_EQ(standing->daily_rank, 2u);

  // Enough players for several parts, plain ones among them; the daily Redis
  // hangs while the batch is written.
  std::vector<std::pair<std::string, std::uint64_t>> many;
  for (int i = 0; i < 700; ++i) many.emplace_back("k" + std::to_string(i), 1);
  batch(many);
  daily->process->freeze();
  ASSERT_TRUE(store->save(changes_of(many), &error)) << error;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!has_logged("writing to Redis failed") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  daily->process->thaw();
  ASSERT_TRUE(has_logged("writing to Redis failed"));
  ASSERT_TRUE(store->flush(&error)) << error;
  EXPECT_EQ(get({"HGET", "{pm}:world", "population"}), std::to_string(100000 - 23 - 2 * 700));
  for (const char* key : {"k0", "k250", "k699", "a"}) {
    const std::string member = get({"HGET", std::string("{pm}:p:") + key, "m"});
    EXPECT_EQ(get({"ZSCORE", "{pm}:total", member}), std::to_string(totals[key])) << key;
    EXPECT_EQ(daily->says({"ZSCORE", today_key, member}), std::to_string(totals[key])) << key;
  }
  EXPECT_EQ(get({"EXISTS", today_key}), "0");
}

// A world whose daily rankings were kept in the world's Redis keeps today's
// when a daily primary is named: the first server to start copies it over.
TEST_F(RedisWorldStoreTest, NamingADailyPrimaryCarriesTodaysRankingOver) {
  const auto daily = start_other("daily");
  ASSERT_TRUE(daily);
  std::string error;
  const std::string today = "{pm}:daily:" + std::to_string(server::day_key(clock_.local_now()));
  get({"ZADD", today, "7", "999999999998", "3", "999999999997"});
  get({"EXPIRE", today, "1000"});
  for (const char* id : {"s1", "s2"}) {  // the second finds it there already
    auto store = open_store(id, &daily->address);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->load(&error)) << id << ": " << error;
  }
  EXPECT_EQ(daily->says({"ZSCORE", today, "999999999998"}), "7");
  EXPECT_EQ(daily->says({"ZCARD", today}), "2");
  const long long ttl = std::atoll(daily->says({"PTTL", today}).c_str());
  EXPECT_GT(ttl, 0);
  EXPECT_LE(ttl, 1'000'000);
}

TEST_F(RedisWorldStoreTest, RankingsOrderTiesByRegistrationAndAreasByNumber) {
  auto store = open_store("s1");
  ASSERT_TRUE(store);
  WorldChanges first;  // registers a, then b and c
  // The records carry number 0, so the order of registration has to come from their order in this
  // batch.
  for (const char* key : {"a", "b", "c"}) first.players.push_back(server::PlayerRecord{0, key, key});
  std::string error;
  ASSERT_TRUE(store->save(first, &error) && store->flush(&error)) << error;
  WorldChanges kills;
  const std::int32_t today = server::day_key(clock_.local_now());
  // c is listed before a with the same 5 kills, so a result with a first can only come from
  // registration, not from the order of the batch.
  for (const auto& [key, n] : std::vector<std::pair<std::string, std::uint64_t>>{{"c", 5}, {"b", 9}, {"a", 5}}) {
    kills.players.push_back(server::PlayerRecord{0, key, key});
    kills.player_kills.push_back(server::PlayerKills{key, n, n, today});
  }
  // Areas 7 and 2 tie at 4 with the higher number given first; the expected order is 30, then 2,
  // then 7.
  kills.prefecture_kills = {{7, 4}, {2, 4}, {30, 9}};
  kills.online_keys = {"a", "b", "c"};
  ASSERT_TRUE(store->save(kills, &error) && store->flush(&error)) << error;
  const auto view = store->take_view();
  ASSERT_TRUE(view);
  std::vector<std::string> names;
  for (const auto& row : view->top_total) names.push_back(row.name + "=" + std::to_string(row.points));
  EXPECT_EQ(names, (std::vector<std::string>{"b=9", "a=5", "c=5"}));
  EXPECT_EQ(view->standings.at("a").rank, 2u);
  EXPECT_EQ(view->standings.at("c").rank, 3u);
  EXPECT_EQ(view->standings.at("c").daily_rank, 3u);
  // The rows around a player are read when asked for, off the caller's thread.
  for (const auto& [key, rank] : std::vector<std::pair<std::string, std::uint64_t>>{{"c", 3}, {"nobody", 0}}) {
    // The answer arrives through a callback, so a promise carries it back here, and the bounded
    // wait turns a missing answer into a failure instead of a hang.
    std::promise<std::optional<server::PeripheralReader::Answer>> answered;
    ASSERT_TRUE(store->read_peripheral(key, [&](auto answer) { answered.set_value(std::move(answer)); }));
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    const auto answer = future.get();
    // Rank 0 in the table marks a key that is not a player: its callback still runs, but with an
    // empty answer.
    ASSERT_EQ(answer.has_value(), rank != 0) << key;
    if (!answer) continue;
    EXPECT_EQ(answer->rank, rank);
    EXPECT_EQ(answer->players, 3u);
    ASSERT_EQ(answer->rows.size(), 3u);
    EXPECT_EQ(answer->rows[2].name, "c");
  }
  ASSERT_EQ(view->prefectures.size(), 3u);
  EXPECT_EQ(view->prefectures[0].number, 30);
  EXPECT_EQ(view->prefectures[1].number, 2);
  EXPECT_EQ(view->prefectures[2].number, 7);
  EXPECT_EQ(view->players, 3u);
  EXPECT_EQ(view->online, 3u);
}

// Copied into one Redis, and with the daily rankings on a second primary.
TEST_F(RedisWorldStoreTest, AMigratedWorldKeepsItsOrderCountersAndChat) {
  const auto daily = start_other("daily");
  ASSERT_TRUE(daily);
  const std::vector<const server::RedisAddress*> layouts{nullptr, &daily->address};
  for (const server::RedisAddress* apart : layouts) {
    SCOPED_TRACE(apart ? "daily rankings apart" : "one Redis");
    get({"FLUSHALL"});
    check_migration(apart);
  }
}

void RedisWorldStoreTest::check_migration(const server::RedisAddress* daily) {
  server::WorldSnapshot world;
  world.counters = server::WorldCounters{4, 321};
  const std::int32_t today = server::day_key(clock_.local_now());
  // Registered 1, 2, 3; 2 and 3 tie, so 2 goes first.
  world.players = {server::PlayerRecord{1, "k1", "one", 1, 2, 50, 5, today},
                   server::PlayerRecord{2, "k2", "two", 0, 0, 70, 7, today - 1},
                   server::PlayerRecord{3, "k3", "three", 0, 0, 70, 0, 0}};
  world.prefectures = {{1, 50}};
  world.chat = {server::ChatLine{1, "one", 3, "first", "12/24 09:05"}, server::ChatLine{2, "two", 1, "second", "12/24 09:06"}};
  server::MigrationResult result;
  std::string error;
  ASSERT_TRUE(server::copy_world_to_redis(world, address(), daily, today, result, &error)) << error;
  EXPECT_EQ(result.players, 3u);
  EXPECT_FALSE(server::copy_world_to_redis(world, address(), daily, today, result, &error));
  EXPECT_NE(error.find("already holds a world"), std::string::npos) << error;
  if (daily) {
    EXPECT_EQ(get({"EXISTS", "{pm}:daily:" + std::to_string(today)}), "0");
  }

  auto store = open_store("s1", daily);
  ASSERT_TRUE(store);
  const auto loaded = store->load(&error);
  ASSERT_TRUE(loaded) << error;
  ASSERT_TRUE(loaded->counters);
  EXPECT_EQ(loaded->counters->lap, 4);
  EXPECT_EQ(loaded->counters->population, 321u);
  ASSERT_EQ(loaded->chat.size(), 2u);
  EXPECT_EQ(loaded->chat[0].text, "first");
  // A player registered after the copy comes after the copied ones.
  WorldChanges changes;
  changes.players = {server::PlayerRecord{0, "k4", "four"}};
  changes.player_kills = {server::PlayerKills{"k4", 70, 70, today}};
  changes.online_keys = {"k1", "k4"};
  ASSERT_TRUE(store->save(changes, &error) && store->flush(&error)) << error;
  const auto view = store->take_view();
  ASSERT_TRUE(view);
  std::vector<std::string> names;
  for (const auto& row : view->top_total) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"two", "three", "four", "one"}));
  EXPECT_EQ(view->daily_players, 2u);  // one's 5 today and four's; two's were yesterday
  EXPECT_EQ(view->standings.at("k1").daily_rank, 2u);
}

}  // namespace
}  // namespace poromina::sharedworld
