// The population against the server: smoothing, reports, the lap, the
// synchronisation cycle and its kill reports, spawning, pause and quit.

#include <gtest/gtest.h>

#include "gamescene/PopulationText.h"
#include "platform/engine/Random.h"
#include "tests/gamescene/GameSceneRig.h"
#include "tests/serverlink/MessageBytes.h"

namespace poromina::testing {
namespace {

using test::cat;
using test::i16;
using test::u32;
using test::u64;

// Runs the game scene through GameSceneRig and checks how it trades numbers with the server. Tests
// write the client and server fields, or deliver a report through recv_population or the link,
// then step frames and read back fields, texts, stored keys and sent bytes. The client fields hold
// what is shown and the server fields what it moves toward, so most checks compare the two after a
// known number of frames. Frame counts stand for time at 60 frames a second.
TEST(PopulationSmoothing, SmallGapsCloseEveryTwelfthFrameLargeOnesByAFrameRateShare) {
  struct Case {
    const char* name;
    std::uint64_t client;
    std::uint64_t server;
    int frames;
    std::uint64_t after;
  } cases[] = {
      {"gap_24_eleven_frames", 1024, 1000, 11, 1024},
      {"gap_24_twelve_frames", 1024, 1000, 12, 1023},
      {"gap_1_twenty_four_frames", 1001, 1000, 24, 1000},
      {"gap_25_one_frame", 1025, 1000, 1, 1024},
      {"gap_59_one_frame", 1059, 1000, 1, 1058},
      {"gap_60_one_frame", 1060, 1000, 1, 1059},
      {"gap_6000_one_frame", 7000, 1000, 1, 6900},
      {"gap_6000_two_frames", 7000, 1000, 2, 6802},  // 6000/60 then 5900/60
      {"server_above", 1000, 5000, 30, 1000},
      // Only the low 32 bits of the gap count: 2^32 + 120 moves like 120.
      {"gap_over_32_bits", 4294967296ull + 1120, 1000, 1, 4294967296ull + 1118},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSceneRig rig;
    GameSceneScript& s = rig.scene();
    // The expected values below are worked out with a divisor of 60, so another rate would
    // invalidate the table.
    ASSERT_EQ(s.FRAME_RATE, 60);
    s.population_client = c.client;
    s.population_server = c.server;
    // Set before stepping so that the eleven and twelve frame cases count from the same starting
    // point.
    s.population_criteria = 0;
    // A gap of 24 or less loses one on the twelfth frame, 25 to 59 loses one a frame, and from 60
    // the step is gap / 60. With a gap of 1 the value reaches 1000 and stays there, without
    // passing the server. A server above the client moves nothing.
    rig.step(c.frames);
    EXPECT_EQ(s.population_client, c.after);
  }
}

// Unlike the population, the rank moves both ways. A gap under 60 closes by one a frame, a larger
// one by gap / 60: 1000 toward 100 loses 900 / 60 = 15 and gives 985, while 100 toward 1000 gains
// 15.
TEST(RankSmoothing, OneAFrameNearTheServerAFrameRateShareFurtherAway) {
  struct Case {
    std::uint32_t client;
    std::uint32_t server;
    std::uint32_t after_one_frame;
  } cases[] = {
      {100, 100, 100}, {100, 90, 99}, {90, 100, 91}, {100, 41, 99},
      {160, 100, 159}, {1000, 100, 985}, {100, 1000, 115},
  };
  for (const Case& c : cases) {
    GameSceneRig rig;
    GameSceneScript& s = rig.scene();
    s.total_rank_client = c.client;
    s.total_rank_server = c.server;
    rig.step();
    EXPECT_EQ(s.total_rank_client, c.after_one_frame) << c.client << " toward " << c.server;
  }
}

TEST(PopulationReport, TheFirstSetsTheShownValuesLaterOnesOnlyTheServersAndTotalsNeverFall) {
  GameSceneRig rig;
  GameSceneScript& s = rig.scene();
  // The arguments are population, total points, rank and lap; the lap stays at 1 so that no report
  // here ends the scene.
  s.recv_population(1000, 50, 7, 1);
  EXPECT_EQ(s.population_client, 1000u);
  EXPECT_EQ(s.total_point_client, 50u);
  EXPECT_EQ(s.total_rank_client, 7u);
  EXPECT_EQ(s.text_total_point->text(), "50");

  s.recv_population(900, 40, 3, 1);
  EXPECT_EQ(s.population_client, 1000u);
  EXPECT_EQ(s.population_server, 900u);
  EXPECT_EQ(s.total_point_client, 50u);  // a smaller server total is ignored
  EXPECT_EQ(s.total_rank_server, 3u);
  // No frame has been stepped since the report, so smoothing has not yet moved the shown rank
  // toward 3.
  EXPECT_EQ(s.total_rank_client, 7u);

  // A kill that takes the shown population to 0 lets the next report set it again.
  s.population_client = 0;
  s.recv_population(800, 60, 3, 1);
  EXPECT_EQ(s.population_client, 800u);
  EXPECT_EQ(s.total_point_client, 60u);

  // A new rig is needed because the first one already holds a rank other than 0.
  GameSceneRig fresh;
  fresh.scene().recv_population(10, 0, 0, 1);
  fresh.step();
  EXPECT_EQ(fresh.scene().text_total_rank->text(), "--");
}

// A stored lap of 0 takes the first report quietly and writes it to the key. From then on a higher
// lap ends the scene and changes the session's lap but not the key. Equal, older and two-digit
// laps change nothing.
TEST(PopulationReport, TheLapEndsTheSceneOnlyWhenItRisesFromAStoredLap) {
  struct Case {
    const char* name;
    std::int16_t stored;
    std::int16_t reported;
    std::int16_t lap_after;
    bool end_scene;
    int stored_key;  // -1: not written
  } cases[] = {
      {"new_player_joins", 0, 1, 1, false, 1},
      {"next_lap", 1, 2, 2, true, -1},
      {"same_lap", 2, 2, 2, false, -1},
      {"older_lap", 2, 1, 2, false, -1},
      {"lap_10_ignored", 1, 10, 1, false, -1},
      {"last_lap", 8, 9, 9, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSceneRig rig({.lap = c.stored});
    // A marker no case reports, so a key that was left alone can be told from one that was
    // written.
    rig.masked().set_int(keys::kLap, -1);
    rig.scene().recv_population(1000, 0, 0, c.reported);
    EXPECT_EQ(rig.session().current_lap, c.lap_after);
    EXPECT_EQ(rig.masked().get_int(keys::kLap, 0), c.stored_key);
    EXPECT_EQ(rig.session().sstatus, c.end_scene ? SCENE_STATUS::TRANSITION : SCENE_STATUS::GAME_SCENE);
    // The status changes inside the report, but the new scene is loaded only by a later frame.
    rig.step();
    EXPECT_EQ(rig.engine().scene_name(), c.end_scene ? "endscene" : "gamescene");
  }
}

TEST(PopulationReport, ArrivesThroughTheLinkWhileTheSceneIsActive) {
  GameSceneRig rig;
  // The code 101 comes first, then population, points, rank and lap in the order recv_population
  // takes them.
  rig.link().queue_message(cat({i16(101), u64(123456), u32(5), u32(2), i16(1)}));
  rig.step();
  EXPECT_EQ(rig.scene().population_client, 123456u);
  std::string grouped;  // in the grouping of the user's locale, as the scene writes it
  format_grouped(123456, user_digit_grouping(), grouped);
  EXPECT_EQ(rig.text_at("Canvas/PanelPopulation/TextPopulation"), grouped);
}

// The test framework builds a new fixture for each test, so no stock, link state or sent bytes
// carry over between them.
class SyncCycle : public ::testing::Test {
 protected:
  // The request codes sent, with the kill report's fields.
  std::vector<std::string> sent() { return rig.sent_hex(); }
  GameSceneRig rig;
};

TEST_F(SyncCycle, EveryThreeSecondsThePopulationAndLoginRequestsThenTheKillsOnce) {
  GameSceneScript& s = rig.scene();
  // Goes out as 0300 after the code 6800, low byte first, followed by 0d00 for the prefecture and
  // 0100 for the country.
  s.population_stock = 3;
  rig.step(180);  // the next cycle is due 3 s after the first
  // Prefecture 13 and country 1 of the player; the population request goes first.
  EXPECT_EQ(sent(), (std::vector<std::string>{"6700", "6d00", "680003000d000100"}));
  EXPECT_EQ(s.population_stock, 0);
  rig.link().reset();
  rig.step(180);
  EXPECT_EQ(sent(), (std::vector<std::string>{"6700", "6d00"}));  // nothing to report
}

// The stock may be cleared only after a successful send; clearing it earlier would lose kills
// whenever the link is down or refuses.
TEST_F(SyncCycle, KillsAreKeptThroughACycleThatCouldNotSendThem) {
  GameSceneScript& s = rig.scene();
  s.population_stock = 4;
  rig.session().game_server->cstatus = CONNECTION_STATUS::IN_CONNECTION;
  rig.step(180);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(s.population_stock, 4);

  // A send the link refuses keeps them too.
  rig.session().game_server->cstatus = CONNECTION_STATUS::AUTHENTICATED;
  rig.link().set_send_result(-1);
  rig.step(180);
  EXPECT_EQ(s.population_stock, 4);

  // The reset also has to lift the refused send result, since the next cycle is expected to get
  // through.
  rig.link().reset();
  // The kept 4 and this new kill leave as one report of 5.
  s.population_stock = s.population_stock + 1;
  rig.step(180);
  EXPECT_EQ(sent(), (std::vector<std::string>{"6700", "6d00", "680005000d000100"}));
  EXPECT_EQ(s.population_stock, 0);
}

// The count travels as a signed 16-bit field, so two hits on 32766 stop at 32767, sent as ff7f.
// The score is a separate total and still gains both hits.
TEST_F(SyncCycle, TheStockStaysAtTheLargestReportInsteadOfWrapping) {
  GameSceneScript& s = rig.scene();
  s.population_stock = 32766;
  s.thunder_hit();
  s.thunder_hit();
  EXPECT_EQ(s.population_stock, 32767);
  EXPECT_EQ(s.total_point_client, 2u);
  rig.step(180);
  EXPECT_EQ(sent().back(), "6800ff7f0d000100");
}

TEST_F(SyncCycle, RaisesTheChatCountdownOnceACycle) {
  GameSceneScript& s = rig.scene();
  s.chat_current_time = 5;
  rig.step(180);
  // One step up from the cycle, three down from the chat countdown's seconds.
  EXPECT_EQ(s.chat_current_time, 5 + 1 - 3);
}

TEST(Spawning, GoblinsLieInTheMapBoxXDrawnBeforeY) {
  GameSceneRig rig;
  GameSceneScript& s = rig.scene();
  s.enemy_generation(0);
  s.enemy_generation(-3);
  rig.step();
  EXPECT_TRUE(rig.engine().find_all_with_tag("Goblin").empty());

  rig.engine().random().reseed(77);
  // A twin generator with the same seed, used to predict the scene's first two draws.
  engine::Random same(77);
  s.enemy_generation(40);
  rig.step();
  const auto goblins = rig.engine().find_all_with_tag("Goblin");
  ASSERT_EQ(goblins.size(), 40u);
  for (engine::GameObject* g : goblins) {
    const engine::Vec3 at = g->world_position();
    EXPECT_EQ(g->name(), "Goblin");
    EXPECT_GE(at.x, s.map_x_min);
    EXPECT_LE(at.x, s.map_x_max);
    EXPECT_GE(at.y, s.map_y_min + 0.5f);
    EXPECT_LE(at.y, s.map_y_max);
  }
  // The first goblin placed where x then y from the same seed put it (before it walks).
  const float x = same.range_float(s.map_x_min, s.map_x_max);
  // The twin must draw in the scene's order; y before x would predict another place.
  const float y = same.range_float(s.map_y_min + 0.5f, s.map_y_max);
  bool found = false;
  for (engine::GameObject* g : goblins) {
    const engine::Vec3 at = g->world_position();
    // The goblin has already had one frame to walk, hence a tolerance instead of equality. All
    // goblins are searched, so the order of the find does not matter.
    found = found || (std::abs(at.x - x) < 0.05f && std::abs(at.y - y) < 0.05f);
  }
  EXPECT_TRUE(found) << x << ", " << y;
}

TEST(LeavingTheApp, PauseStoresTheGaugeAndQuitAlsoStopsTheLink) {
  GameSceneRig rig;
  rig.session().gauge = 321;
  rig.masked().set_int(keys::kGauge, 0);
  // Coming back to the foreground must not write, so the 0 stored above has to survive this call.
  rig.engine().pause(false);
  EXPECT_EQ(rig.masked().get_int(keys::kGauge, -1), 0);
  rig.engine().pause(true);
  EXPECT_EQ(rig.masked().get_int(keys::kGauge, -1), 321);
  EXPECT_EQ(rig.link().count_calls("network_stop"), 0u);

  rig.session().gauge = 654;
  rig.engine().quit();
  EXPECT_EQ(rig.masked().get_int(keys::kGauge, -1), 654);
  EXPECT_GE(rig.link().count_calls("network_stop"), 1u);
}

// Kills not yet reported when the scene is left go out before the link's
// goodbye when it can take them, and are kept for the next scene otherwise.
TEST(LeavingTheApp, TheStockGoesOutBeforeTheGoodbyeOrIsKeptForTheNextScene) {
  enum class Way { pause, quit, link_lost };
  const struct {
    const char* name;
    Way way;
    bool authenticated;
    int kept;  // what the store holds afterwards
  } cases[] = {
      {"pause while playing", Way::pause, true, 0},     {"pause with the link down", Way::pause, false, 4},
      {"quit while playing", Way::quit, true, 0},       {"quit with the link down", Way::quit, false, 4},
      {"replaced by another window", Way::link_lost, false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameSceneRig rig;
    GameSceneScript& s = rig.scene();
    s.population_stock = 4;
    if (!c.authenticated) rig.session().game_server->cstatus = CONNECTION_STATUS::IN_CONNECTION;
    switch (c.way) {
      case Way::pause: rig.engine().pause(true); break;
      case Way::quit: rig.engine().quit(); break;
      case Way::link_lost:
        rig.link().set_server_bye(3);  // the same player logged in elsewhere
        rig.link().queue_info(13);     // D_CONNECTED
        rig.step(3);
        // The start scene waits for the player instead of connecting.
        EXPECT_TRUE(rig.session().replaced_elsewhere);
        EXPECT_NE(rig.engine().find("Canvas/PanelPlayHere(Clone)"), nullptr);
        EXPECT_EQ(rig.link().count_calls("network_start"), 0u);
        break;
    }
    std::vector<std::string> order;
    for (const auto& call : rig.link().calls()) {
      if (call.name == "network_send" || call.name == "network_stop") order.push_back(call.name);
    }
    if (c.authenticated) {
      EXPECT_EQ(rig.sent_hex().back(), "680004000d000100");
      if (c.way == Way::quit) {
        EXPECT_EQ(order.front(), "network_send") << "the report goes before the goodbye";
      }
    } else {
      EXPECT_TRUE(rig.sent_hex().empty());
    }
    EXPECT_EQ(rig.masked().get_int(keys::kUnreportedKills, 0), c.kept);
  }
}

TEST(LeavingTheApp, KillsKeptByAnEarlierSceneGoOutInTheFirstCycle) {
  SceneOptions options;
  options.unreported_kills = 5;
  options.authenticated = false;  // the scene's first cycle cannot send: the kept kills wait
  GameSceneRig rig(options);
  EXPECT_EQ(rig.scene().population_stock, 5);
  EXPECT_EQ(rig.masked().get_int(keys::kUnreportedKills, -1), 5);
  rig.session().game_server->cstatus = CONNECTION_STATUS::AUTHENTICATED;
  rig.step(180);
  EXPECT_EQ(rig.sent_hex().back(), "680005000d000100");
  EXPECT_EQ(rig.masked().get_int(keys::kUnreportedKills, -1), 0) << "cleared once reported";
}

}  // namespace
}  // namespace poromina::testing
