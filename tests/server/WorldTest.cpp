#include "server/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "server/KillAllowance.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;

WorldRules laps_of(std::vector<std::uint64_t> populations) {
  WorldRules rules;
  rules.lap_population = std::move(populations);
  rules.kills_per_second = 1000;  // generous, so only the lap tests matter here
  return rules;
}

// Built by appending: GCC 12 warns falsely about "literal" + string.
std::string numbered(std::string prefix, std::size_t n) {
  prefix += std::to_string(n);
  return prefix;
}

class WorldTest : public ::testing::Test {
 protected:
  PlayerId join(const std::string& name) { return world_.login("key-" + name, name); }
  // Enough credit for any report in these tests.
  void wait_a_minute() { clock_.advance(60s); }

  test::FakeClock clock_;
  World world_{laps_of({100, 200, 300, 400, 500, 600, 700, 800, 900}), clock_};
};

TEST_F(WorldTest, LapRollover) {
  struct Case {
    const char* name;
    std::int16_t lap;
    std::uint64_t population;
    std::uint32_t kills;
    std::int16_t lap_after;
    std::uint64_t population_after;
    int laps_started;
  };
  const Case cases[] = {
      {"kills below the population", 1, 100, 99, 1, 1, 0},
      {"reaching 0 starts the next lap in full", 1, 100, 100, 2, 200, 1},
      {"the excess carries into the next lap", 1, 100, 150, 2, 150, 1},
      {"several laps in one report", 1, 100, 350, 3, 250, 2},
      {"lap 9 is the last and starts again in full", 9, 10, 10, 9, 900, 1},
      {"no kills, no change", 4, 7, 0, 4, 7, 0},
  };
  for (const auto& c : cases) {
    WorldSnapshot snapshot;
    snapshot.counters = WorldCounters{c.lap, c.population};
    ASSERT_TRUE(world_.restore(snapshot, nullptr)) << c.name;
    const PlayerId p = join("p");
    wait_a_minute();
    const KillOutcome outcome = world_.report_kills(p, c.kills, 1, 1);
    EXPECT_EQ(world_.counters().lap, c.lap_after) << c.name;
    EXPECT_EQ(world_.counters().population, c.population_after) << c.name;
    EXPECT_EQ(outcome.laps_started, c.laps_started) << c.name;
  }
}

TEST_F(WorldTest, StoredEmptyPopulationMeansTheNextLap) {
  WorldSnapshot snapshot;
  snapshot.counters = WorldCounters{8, 0};
  ASSERT_TRUE(world_.restore(snapshot, nullptr));
  EXPECT_EQ(world_.counters().lap, 9);
  EXPECT_EQ(world_.counters().population, 900u);
}

TEST_F(WorldTest, RankingOrderAndTies) {
  const PlayerId a = join("A");
  const PlayerId b = join("B");
  const PlayerId c = join("C");
  wait_a_minute();
  // Equal points: the earlier registration ranks higher.
  EXPECT_EQ(world_.standing(a).rank, 1u);
  EXPECT_EQ(world_.standing(c).rank, 3u);
  world_.report_kills(c, 5, 1, 1);
  EXPECT_EQ(world_.standing(c).rank, 1u);
  world_.report_kills(b, 5, 1, 1);
  EXPECT_EQ(world_.standing(b).rank, 1u);  // B ties C and registered first
  EXPECT_EQ(world_.standing(c).rank, 2u);
  EXPECT_EQ(world_.standing(a).rank, 3u);  // 0 points, behind both
  world_.report_kills(c, 1, 1, 1);
  const auto rows = world_.total_ranking(a).rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "C");
  EXPECT_EQ(rows[1].name, "B");
  EXPECT_EQ(rows[2].name, "A");
  EXPECT_EQ(world_.total_ranking(a).head.my_rank, 3u);
}

TEST_F(WorldTest, PeripheralWindowStartsElevenAbove) {
  // 30 players; player i (1-based) has rank i.
  std::vector<PlayerId> players;
  // Appended, not "p" + ...: GCC 12 misreads that form as an overlapping copy.
  const auto name = [](std::size_t i) { return std::string("p").append(std::to_string(i)); };
  for (std::size_t i = 1; i <= 30; ++i) players.push_back(join(name(i)));
  wait_a_minute();
  for (int i = 1; i <= 30; ++i) world_.report_kills(players[static_cast<std::size_t>(i - 1)], static_cast<std::uint32_t>(1000 - i), 1, 1);

  struct Case {
    std::size_t my_rank;
    std::size_t first_rank;
    std::size_t rows;
  };
  const Case cases[] = {
      {1, 1, 23}, {11, 1, 23}, {12, 1, 23}, {13, 2, 23}, {20, 9, 22}, {30, 19, 12},
  };
  for (const auto& c : cases) {
    const PlayerRanking r = world_.peripheral_ranking(players[c.my_rank - 1]);
    EXPECT_EQ(r.head.my_rank, c.my_rank);
    ASSERT_EQ(r.rows.size(), c.rows) << "rank " << c.my_rank;
    EXPECT_EQ(r.rows.front().name, name(c.first_rank)) << "rank " << c.my_rank;
  }
}

TEST_F(WorldTest, DailyRankingCountsTodayOnly) {
  const PlayerId a = join("A");
  const PlayerId b = join("B");
  wait_a_minute();
  world_.report_kills(a, 50, 1, 1);
  clock_.local.day += 1;
  EXPECT_TRUE(world_.daily_ranking(a).rows.empty());
  EXPECT_EQ(world_.daily_ranking(a).head.my_rank, 0u);
  world_.report_kills(b, 7, 1, 1);
  world_.report_kills(a, 3, 1, 1);
  const PlayerRanking today = world_.daily_ranking(a);
  ASSERT_EQ(today.rows.size(), 2u);
  EXPECT_EQ(today.rows[0].name, "B");
  EXPECT_EQ(today.rows[0].points, 7u);
  EXPECT_EQ(today.rows[1].points, 3u);  // yesterday's 50 are not in it
  EXPECT_EQ(today.head.my_rank, 2u);
  EXPECT_EQ(world_.standing(a).total, 53u);
}

// The daily order is kept apart from the stored records: it must come back
// from them after a restore, rank ties by registration, and start empty on
// a new day without a report.
TEST_F(WorldTest, DailyRankingAfterRestoreAndAcrossDays) {
  const std::int32_t today = day_key(clock_.local);
  WorldSnapshot snapshot;
  snapshot.counters = WorldCounters{1, 100};
  const auto stored = [](std::uint64_t id, const char* name, std::uint64_t daily, std::int32_t day) {
    PlayerRecord r;
    r.id = id;
    r.key = std::string("key-") + name;
    r.name = name;
    r.total = daily + 100;
    r.daily = daily;
    r.daily_day = day;
    return r;
  };
  snapshot.players = {stored(4, "late", 9, today), stored(2, "early", 9, today), stored(3, "old", 50, today - 1),
                      stored(5, "top", 20, today)};
  ASSERT_TRUE(world_.restore(snapshot, nullptr));
  const PlayerId early = *world_.find("key-early");
  const PlayerId old = *world_.find("key-old");

  PlayerRanking r = world_.daily_ranking(early);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].name, "top");
  EXPECT_EQ(r.rows[1].name, "early");  // 9 each: the earlier registration first
  EXPECT_EQ(r.rows[2].name, "late");
  EXPECT_EQ(r.head.my_rank, 2u);
  EXPECT_EQ(r.head.ranked_players, 3u);
  EXPECT_EQ(world_.daily_ranking(old).head.my_rank, 0u);

  world_.login("key-old", "old");
  wait_a_minute();
  world_.report_kills(old, 15, 1, 1);  // yesterday's 50 do not count
  r = world_.daily_ranking(old);
  EXPECT_EQ(r.head.my_rank, 2u);
  EXPECT_EQ(r.rows[1].points, 15u);

  clock_.local.day += 1;
  r = world_.daily_ranking(old);
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(r.head.my_rank, 0u);
  EXPECT_EQ(r.head.ranked_players, 0u);
}

// Reports between daily rankings, with many players close or tied: every
// answer matches the records sorted by today's kills, then registration. A
// restore with reports not yet in the order starts from the new records.
TEST_F(WorldTest, DailyRankingFollowsEveryReportBetweenReads) {
  std::vector<PlayerId> players;
  std::vector<std::uint64_t> daily;
  for (int i = 0; i < 30; ++i) {
    players.push_back(join(numbered("P", i)));
    daily.push_back(0);
  }
  wait_a_minute();
  std::mt19937 random(7);
  for (int step = 0; step < 400; ++step) {
    const std::size_t who = random() % players.size();
    const std::uint32_t kills = 1 + random() % 3;
    world_.report_kills(players[who], kills, 1, 1);
    daily[who] += kills;
    if (step % 7 != 0) continue;
    std::vector<std::size_t> model;
    for (std::size_t i = 0; i < daily.size(); ++i) {
      if (daily[i] > 0) model.push_back(i);
    }
    std::stable_sort(model.begin(), model.end(), [&](std::size_t a, std::size_t b) { return daily[a] > daily[b]; });
    const PlayerRanking r = world_.daily_ranking(players[who]);
    ASSERT_EQ(r.rows.size(), model.size()) << "step " << step;
    for (std::size_t k = 0; k < model.size(); ++k) {
      EXPECT_EQ(r.rows[k].name, numbered("P", model[k])) << "step " << step << " row " << k;
      EXPECT_EQ(r.rows[k].points, daily[model[k]]);
    }
    const auto mine = std::find(model.begin(), model.end(), who) - model.begin();
    EXPECT_EQ(r.head.my_rank, static_cast<std::size_t>(mine) + 1) << "step " << step;
  }
  world_.report_kills(players.back(), 1, 1, 1);  // not yet in the order
  WorldSnapshot snapshot;
  snapshot.counters = WorldCounters{1, 100};
  PlayerRecord only;
  only.id = 1;
  only.key = "key-only";
  only.name = "only";
  snapshot.players = {only};
  ASSERT_TRUE(world_.restore(snapshot, nullptr));
  const PlayerId me = *world_.find("key-only");
  EXPECT_TRUE(world_.daily_ranking(me).rows.empty());
  world_.login("key-only", "only");
  wait_a_minute();
  world_.report_kills(me, 4, 1, 1);
  const PlayerRanking r = world_.daily_ranking(me);
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].points, 4u);
  EXPECT_EQ(r.head.my_rank, 1u);
}

TEST_F(WorldTest, AreaRankingWithoutAnArea) {
  const PlayerId a = join("A");
  const PlayerId b = join("B");
  wait_a_minute();
  world_.report_kills(a, 10, 5, 1);
  const AreaRanking r = world_.area_ranking(b, AreaKind::Prefecture);
  EXPECT_EQ(r.own_rank, 0u);
  EXPECT_EQ(r.own_points, 0u);
  ASSERT_EQ(r.rows.size(), 1u);
  // A chosen area is listed at once, with 0 points.
  world_.set_area(b, AreaKind::Prefecture, 9);
  const AreaRanking after = world_.area_ranking(b, AreaKind::Prefecture);
  EXPECT_EQ(after.own_rank, 2u);
  EXPECT_EQ(after.rows.size(), 2u);
}

TEST_F(WorldTest, AreaZeroOrBelowNamesNoArea) {
  // The client's 0 is "not chosen"; it must not show up as a ranking row.
  const PlayerId p = join("p");
  wait_a_minute();
  world_.set_area(p, AreaKind::Prefecture, 0);
  world_.report_kills(p, 10, 0, -3);
  EXPECT_EQ(world_.standing(p).total, 10u);
  EXPECT_EQ(world_.player(p).prefecture, kNoArea);
  EXPECT_EQ(world_.player(p).country, kNoArea);
  for (const AreaKind kind : {AreaKind::Prefecture, AreaKind::Country}) {
    const AreaRanking r = world_.area_ranking(p, kind);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.own_rank, 0u);
  }
  // Choosing one later moves the player's area off "none".
  world_.report_kills(p, 5, 13, 1);
  EXPECT_EQ(world_.player(p).prefecture, 13);
  EXPECT_EQ(world_.area_ranking(p, AreaKind::Prefecture).own_points, 5u);
}

TEST_F(WorldTest, ChatNumbersAreNeverReusedAfterARestore) {
  WorldSnapshot snapshot;
  for (std::uint64_t seq = 1; seq <= 5; ++seq) snapshot.chat.push_back(ChatLine{seq, "n", 1, "old", "01/01 00:00"});
  WorldRules none_kept = laps_of(std::vector<std::uint64_t>(kLapCount, 100));
  none_kept.chat_lines = 0;
  World world(none_kept, clock_);
  ASSERT_TRUE(world.restore(snapshot, nullptr));
  EXPECT_TRUE(world.recent_chat().empty());
  none_kept.chat_lines = 3;
  world.set_rules(none_kept);
  const PlayerId p = world.login("key", "p");
  EXPECT_EQ(world.add_chat(p, "new").seq, 6u);
  const WorldChanges changes = world.pending_changes();
  ASSERT_EQ(changes.new_chat.size(), 1u);
  EXPECT_EQ(changes.oldest_kept_chat_seq, 6u);  // the five old lines may go
}

TEST_F(WorldTest, OnlineCountFollowsLogins) {
  const PlayerId a = join("A");
  join("A");  // the same player again does not count twice
  const PlayerId b = join("B");
  EXPECT_EQ(world_.online_count(), 2u);
  world_.logout(a);
  world_.logout(a);
  EXPECT_EQ(world_.online_count(), 1u);
  world_.logout(b);
  EXPECT_EQ(world_.online_count(), 0u);
  EXPECT_EQ(world_.player_count(), 2u);
}

TEST_F(WorldTest, PendingChangesUntilSaved) {
  const PlayerId a = join("A");
  wait_a_minute();
  world_.report_kills(a, 10, 13, 1);
  world_.add_chat(a, "hello");
  WorldChanges changes = world_.pending_changes();
  ASSERT_EQ(changes.players.size(), 1u);
  EXPECT_EQ(changes.players[0].total, 10u);
  EXPECT_EQ(changes.prefectures.size(), 1u);
  EXPECT_EQ(changes.countries.size(), 1u);
  ASSERT_EQ(changes.new_chat.size(), 1u);
  EXPECT_EQ(changes.counters.population, 90u);

  world_.mark_saved();
  EXPECT_FALSE(world_.has_pending_changes());
  world_.rename(a, "A2");
  changes = world_.pending_changes();
  ASSERT_EQ(changes.players.size(), 1u);
  EXPECT_EQ(changes.players[0].name, "A2");
  EXPECT_TRUE(changes.new_chat.empty());
}

// The batch a save takes is gathered as players change: it must hold each
// changed player once with its latest record and the kills since the last
// save (only for players who made some), as the copy does, and leave
// nothing behind.
TEST_F(WorldTest, TakenChangesAreTheLatestOfEachPlayerOnce) {
  const PlayerId a = join("A");
  const PlayerId b = join("B");
  const PlayerId c = join("C");
  wait_a_minute();
  world_.mark_saved();
  world_.report_kills(a, 4, 13, 1);
  world_.rename(b, "B2");  // changed, but no kills
  world_.report_kills(a, 3, 20, 2);
  clock_.local.day += 1;
  world_.report_kills(a, 2, 20, 2);  // a new day: today's kills start again
  const WorldChanges copied = world_.pending_changes();
  const WorldChanges taken = world_.take_pending_changes();
  EXPECT_FALSE(world_.has_pending_changes());
  for (const WorldChanges* changes : {&copied, &taken}) {
    ASSERT_EQ(changes->players.size(), 2u);
    EXPECT_EQ(changes->players[0].total, 9u);
    EXPECT_EQ(changes->players[0].daily, 2u);
    EXPECT_EQ(changes->players[0].prefecture, 20);
    EXPECT_EQ(changes->players[1].name, "B2");
    ASSERT_EQ(changes->player_kills.size(), 1u);
    EXPECT_EQ(changes->player_kills[0].total, 9u);
    EXPECT_EQ(changes->player_kills[0].daily, 2u);
    EXPECT_EQ(changes->player_kills[0].day, day_key(clock_.local));
  }
  // The written batch comes back and its records are reused: nothing of
  // A's or B's may show in the next one.
  world_.recycle(taken);
  world_.report_kills(c, 5, 1, 1);
  const WorldChanges next = world_.take_pending_changes();
  ASSERT_EQ(next.players.size(), 1u);
  EXPECT_EQ(next.players[0].name, "C");
  EXPECT_EQ(next.players[0].key, "key-C");
  EXPECT_EQ(next.players[0].total, 5u);
  ASSERT_EQ(next.player_kills.size(), 1u);
  EXPECT_EQ(next.player_kills[0].key, "key-C");
  EXPECT_EQ(next.player_kills[0].total, 5u);
  EXPECT_EQ(next.player_kills[0].daily, 5u);
}

TEST_F(WorldTest, RestoreRefusesInconsistentState) {
  WorldSnapshot bad_lap;
  bad_lap.counters = WorldCounters{10, 5};
  WorldSnapshot twice;
  twice.players = {PlayerRecord{1, "k", "a", 1, 1, 0, 0, 0}, PlayerRecord{2, "k", "b", 1, 1, 0, 0, 0}};
  for (const auto* snapshot : {&bad_lap, &twice}) {
    const PlayerId before = join("keep");
    std::string error;
    EXPECT_FALSE(world_.restore(*snapshot, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(world_.player(before).name, "keep");  // untouched
  }
}

TEST(KillAllowance, CapsReportsToTheRateAndCeiling) {
  using T = std::chrono::steady_clock::time_point;
  struct Step {
    std::chrono::milliseconds at;  // since login
    std::uint32_t requested;
    std::uint32_t accepted;
  };
  // 50 kills per second, at most 10 s of credit.
  const Step steps[] = {
      {0ms, 10, 0},          // nothing earned yet
      {1000ms, 60, 50},      // one second's worth
      {1500ms, 10, 10},      // half a second later: 25 earned
      {2000ms, 100, 40},     // 15 left + 25 more
      {2000ms, 1, 0},        // nothing left, no time passed
      {600'000ms, 32767, 500},  // a long pause earns only the ceiling
  };
  KillAllowance allowance(50, 10, T{}, 0);
  for (const auto& s : steps) {
    EXPECT_EQ(allowance.take(s.requested, T{} + s.at), s.accepted) << "at " << s.at.count() << " ms";
  }
}

TEST(KillAllowance, StartsWithOneClientReportWindowOfCredit) {
  using T = std::chrono::steady_clock::time_point;
  // 50 per second: a report right after the first login may carry the 3 s the
  // client gathered while the server was away.
  KillAllowance fresh(50, 60, T{});
  EXPECT_EQ(fresh.available(T{}), 150u);
  EXPECT_EQ(fresh.take(400, T{}), 150u);
  EXPECT_EQ(fresh.take(1, T{}), 0u);
  // Never above the ceiling, even when the window is shorter than 3 s.
  KillAllowance short_window(50, 2, T{});
  EXPECT_EQ(short_window.take(400, T{}), 100u);
}

TEST_F(WorldTest, CappedReportAddsOnlyTheAllowedPart) {
  World world(WorldRules{}, clock_);  // 50 per second, 60 s ceiling
  const PlayerId p = world.login("key", "p");
  clock_.advance(2s);
  const KillOutcome outcome = world.report_kills(p, 5000, 1, 1);
  EXPECT_EQ(outcome.accepted, 250u);  // 3 s of first-login credit and 2 s earned
  EXPECT_EQ(world.standing(p).total, 250u);
  // Logging in again does not refill the credit.
  world.logout(p);
  world.login("key", "p");
  EXPECT_EQ(world.report_kills(p, 10, 1, 1).accepted, 0u);
}

}  // namespace
}  // namespace poromina::server
