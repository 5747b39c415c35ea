// The pieces of the shared world that need no Redis: its address, the chat
// packing, how increments fold, which server the status file names, and how
// the world answers from a shared view.

#include <gtest/gtest.h>

#include "server/CommandLine.h"
#include "server/RedisAddress.h"
#include "server/RedisChatFeed.h"
#include "server/RedisConnection.h"
#include "server/SharedView.h"
#include "server/World.h"
#include "server/WorldStoreBatch.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;

TEST(RedisAddress, ParsesHostPortAndDatabase) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    int db;
  };
  // A missing port becomes 6379 and a missing database 0. Brackets around an IPv6 host are taken
  // off. An empty host, port 0, a port over 65535, database 16, a database that is no number and
  // an unclosed bracket are each refused.
  const Case cases[] = {
      {"redis://127.0.0.1:6380/2", true, "127.0.0.1", 6380, 2},
      {"redis://cache.local", true, "cache.local", 6379, 0},
      {"redis://[::1]:7000", true, "::1", 7000, 0},
      {"http://127.0.0.1:6379", false, "", 0, 0},
      {"redis://:6379", false, "", 0, 0},
      {"redis://h:0", false, "", 0, 0},
      {"redis://h:70000", false, "", 0, 0},
      {"redis://h:6379/16", false, "", 0, 0},
      {"redis://h:6379/x", false, "", 0, 0},
      {"redis://[::1", false, "", 0, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto a = parse_redis_address(c.text, &error);
    ASSERT_EQ(a.has_value(), c.ok) << c.text;
    if (!c.ok) {
      // The message must quote the address as given, so that whoever typed it can find the
      // mistake.
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(a->host, c.host) << c.text;
    EXPECT_EQ(a->port, c.port) << c.text;
    EXPECT_EQ(a->db, c.db) << c.text;
  }
  CommandLine line;
  std::string error;
  // The address is checked while the command line is read, so a bad one fails there and not at the
  // first connection. A good one reaches the config as typed, not in its parsed form.
  EXPECT_FALSE(parse_command_line({"--store", "redis://h:0"}, line, &error));
  ASSERT_TRUE(parse_command_line({"--store", "redis://h:1/3"}, line, &error)) << error;
  ServerConfig config;
  apply_command_line(line, config);
  EXPECT_EQ(config.redis, "redis://h:1/3");
}

TEST(RedisChatFeed, LinesKeepEveryByteAndBadPacketsAreRefused) {
  // The name and text hold the packing's own marks, colons and commas, and even something that
  // looks like a packed field. They come back whole because each field states its length first: a
  // reader counts bytes and does not search for a mark.
  const ChatLine line{0, "a:b,c", 12, "3:x, 10:,", "12/24 09:05"};
  std::string sender;
  const auto back = unpack_chat(pack_chat("srv1", line), &sender);
  ASSERT_TRUE(back);
  EXPECT_EQ(sender, "srv1");
  EXPECT_EQ(back->name, line.name);
  EXPECT_EQ(back->rank, 12u);
  EXPECT_EQ(back->text, line.text);
  EXPECT_EQ(back->stamp, line.stamp);
  // In turn: nothing at all, one field where five are needed, a length past the end, a length that
  // is no number, a last field without its comma, and a rank (the third field) that is no number.
  for (const char* bad : {"", "4:srv1,", "9:srv1,", "x:a,", "1:a,1:b,1:c,1:d,1:e", "1:a,1:b,1:x,1:d,1:e,"}) {
    EXPECT_FALSE(unpack_chat(bad, nullptr)) << bad;
  }
}

TEST(WorldStoreBatch, FoldingAddsTheIncrements) {
  WorldChanges earlier;
  earlier.population_kills = 10;
  // Each entry is key, total, kills of the day and the day. Player a stays on one day, so both
  // numbers add up to 5 + 2 = 7. Player b moves to the next day: the total becomes 1 + 4 = 5,
  // while the daily count starts over at 4.
  earlier.player_kills = {{"a", 5, 5, 20250307}, {"b", 1, 1, 20250307}};
  earlier.prefecture_kills = {{3, 6}};
  earlier.online_keys = {"a", "b"};
  WorldChanges later;
  later.population_kills = 7;
  later.player_kills = {{"a", 2, 2, 20250307}, {"b", 4, 4, 20250308}, {"c", 1, 1, 20250308}};
  // Prefecture 3 is in both and adds up to 7. Prefecture 0 is new and gets an entry although it
  // has no points, hence two rows below.
  later.prefecture_kills = {{3, 1}, {0, 0}};
  later.online_keys = {"c"};
  merge_later_changes(earlier, std::move(later));
  EXPECT_EQ(earlier.population_kills, 17u);
  ASSERT_EQ(earlier.player_kills.size(), 3u);
  EXPECT_EQ(earlier.player_kills[0].total, 7u);
  EXPECT_EQ(earlier.player_kills[0].daily, 7u);
  EXPECT_EQ(earlier.player_kills[1].total, 5u);
  EXPECT_EQ(earlier.player_kills[1].daily, 4u);  // a new day counts from the new day's kills
  EXPECT_EQ(earlier.player_kills[1].day, 20250308);
  ASSERT_EQ(earlier.prefecture_kills.size(), 2u);
  EXPECT_EQ(earlier.prefecture_kills[0].points, 7u);
  EXPECT_EQ(earlier.online_keys, std::vector<std::string>{"c"});  // who is online now, not then
}

TEST(SharedView, TheStatusFileNamesTheLeastLoadedServer) {
  EXPECT_EQ(least_loaded({}), nullptr);
  // h:2 and h:1 are equally loaded and h:2 comes first in the list, so picking h:1 shows that ties
  // go by address and not by position.
  const std::vector<LiveServer> servers{{"h:3", 5}, {"h:2", 1}, {"h:1", 1}, {"h:4", 9}};
  ASSERT_TRUE(least_loaded(servers));
  EXPECT_EQ(least_loaded(servers)->address, "h:1");  // ties: the same choice on every server
}

TEST(SharedView, TheWorldAnswersFromItWithItsOwnUnsavedKillsOnTop) {
  test::FakeClock clock;
  WorldRules rules;
  rules.lap_population.assign(kLapCount, 1000);
  World world(rules, clock);
  const PlayerId me = world.login("key-me", "me");
  clock.advance(60s);
  world.report_kills(me, 10, 1, 1);
  // From here on the first 10 kills count as saved and are taken to be part of the view. If they
  // were still pending, the total below would be 114 instead of 104.
  world.mark_saved();

  SharedView view;
  view.counters = WorldCounters{3, 500};
  view.online = 42;
  view.players = 7;
  view.top_total = {{"x", 900}, {"me", 100}};
  view.prefectures = {{5, 80}, {1, 30}};
  view.standings["key-me"] = SharedStanding{100, 2, 0, {{"x", 900}, {"me", 100}}};
  // Reported after mark_saved, so these 4 are still unsaved when the view arrives and go on top of
  // it: population 500 - 4 = 496, total 100 + 4 = 104.
  world.report_kills(me, 4, 1, 1);  // after the batch the view follows
  world.apply_shared(view);

  const PlayerStanding s = world.standing(me);
  EXPECT_EQ(s.lap, 3);
  EXPECT_EQ(s.population, 496u);
  EXPECT_EQ(s.total, 104u);
  EXPECT_EQ(s.rank, 2u);
  EXPECT_EQ(world.online_count(), 42u);
  // The count of ranked players comes from the view's own number, not from the length of its list,
  // which has two rows here.
  EXPECT_EQ(world.total_ranking(me).head.ranked_players, 7u);
  EXPECT_EQ(world.total_ranking(me).rows.size(), 2u);
  const AreaRanking area = world.area_ranking(me, AreaKind::Prefecture);
  // The player's area is prefecture 1, from the kill reports. It is second behind prefecture 5,
  // and its points are the view's 30, without the 4 unsaved kills.
  EXPECT_EQ(area.own_rank, 2u);
  EXPECT_EQ(area.own_points, 30u);
  // A line from another server is kept for the history but never saved from here.
  world.add_remote_chat(ChatLine{0, "x", 1, "hello", "12/24 09:05"});
  EXPECT_EQ(world.recent_chat().back().text, "hello");
  EXPECT_TRUE(world.pending_changes().new_chat.empty());
}

}  // namespace
}  // namespace poromina::server
