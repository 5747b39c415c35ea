/*
 * Checks how packet_analysis reads each message code, which receiver it calls and what it returns.
 * Small builders make the messages, arrange prepares the scene and panels, and a table of cases
 * compares the result and the recorded calls. A second table replays whole messages at every
 * shorter length to pin each length test. The remaining tests cover wrong scenes, inactive panels,
 * messages too short for a code, the drain loop and the reasons written to the trace.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/Constants.h"
#include "tests/serverlink/LinkHarness.h"

namespace poromina {
namespace {

using linkwell::scripted::ScriptedLink;
using test::Bytes;
using test::cat;
using test::Calls;
using test::i16;
using test::raw;
using test::u16;
using test::u32;
using test::u64;

// ------------------------------------------------------------ messages

Bytes information(std::string_view text) {
  // The length counts bytes, not characters. The code and the length take 4 bytes, which is the
  // whole message when the text is empty.
  return cat({i16(100), i16(static_cast<std::int16_t>(text.size())), raw(text)});
}
Bytes population(std::uint64_t p, std::uint32_t total_point, std::uint32_t total_rank, std::int16_t lap) {
  // 20 bytes in all: 2 for the code, then 8 + 4 + 4 + 2 for the fields.
  return cat({i16(101), u64(p), u32(total_point), u32(total_rank), i16(lap)});
}
Bytes row(std::string_view name, std::uint32_t point) {
  return cat({i16(static_cast<std::int16_t>(name.size())), raw(name), u32(point)});
}
// Rows start at byte 14 (2 + 2 + 4 + 4 + 2). `count` is passed apart from `rows`, so a case can
// announce more or fewer rows than it carries. No expected call contains 77, so taking that field
// for a rank or a point would fail a case.
Bytes ranking(std::int16_t type, std::uint32_t myrank, std::int16_t count, const Bytes& rows) {
  return cat({i16(102), i16(type), u32(myrank), u32(77), i16(count), rows});
}
Bytes region_row(std::int16_t number, std::uint32_t point) { return cat({i16(number), u32(point)}); }
// Codes 103 and 104 share this layout: the rank and point end at byte 8, the count at byte 10, and
// each row adds 6 bytes.
Bytes region(std::int16_t code, std::int16_t rank, std::uint32_t point, std::int16_t count, const Bytes& rows) {
  return cat({i16(code), i16(rank), u32(point), i16(count), rows});
}
Bytes chat(std::string_view pname, std::uint32_t rank, std::string_view message, std::string_view time) {
  // With three empty texts this is 12 bytes: 2 for the code, 2 + 2 + 2 for the lengths and 4 for
  // the rank.
  return cat({i16(105), u16(static_cast<std::uint16_t>(pname.size())), raw(pname), u32(rank),
              u16(static_cast<std::uint16_t>(message.size())), raw(message),
              u16(static_cast<std::uint16_t>(time.size())), raw(time)});
}
Bytes login(std::uint32_t number) { return cat({i16(106), u32(number)}); }

// A row takes 2 + name + 4 bytes, here 7, 8 and 9. After the 14-byte head that gives 14 + 7 = 21,
// 21 + 8 = 29 and 29 + 9 = 38. The names differ in length so that stepping by a fixed row size
// would fail.
const Bytes kThreeRows = cat({row("a", 10), row("bb", 20), row("ccc", 30)});  // ends at 21, 29, 38

// ------------------------------------------------------------ where a message arrives

enum class Where {
  kGame,             // game scene, no panel open
  kPanelFlagOnly,    // the flag says a panel is open, but no ranking panel is there
  kRankingFlagDown,  // the ranking panel exists but the flag says no panel is open
  kRanking,
  kPrefecture,
  kCountry,
  kNoController,     // game scene status without its controller object
};

// The head of a regional answer holds a rank and a point but no region number. The 13 and 1 set
// here are what my_prefecture_point and my_country_point must report, so the link has to take them
// from the session.
void arrange(test::LinkHarness& h, Where where) {
  h.session().prefecture = 13;
  h.session().country = 1;
  // Only the status is set, since enter_game_scene would also create the controller that this case
  // needs to be absent.
  if (where == Where::kNoController) {
    h.session().sstatus = SCENE_STATUS::GAME_SCENE;
    return;
  }
  // The flag is up for the three places with a matching panel and for kPanelFlagOnly, which gets
  // no panel object. kRankingFlagDown is the reverse, so the flag and the object are tested
  // separately.
  h.enter_game_scene(where != Where::kGame && where != Where::kRankingFlagDown);
  if (where == Where::kRanking || where == Where::kRankingFlagDown) {
    h.open_panel<test::RecordingRanking>("PanelRanking");
  }
  if (where == Where::kPrefecture) h.open_panel<test::RecordingPrefectureRanking>("PanelPrefecture");
  if (where == Where::kCountry) h.open_panel<test::RecordingCountryRanking>("PanelCountry");
}

// `result` is packet_analysis's return value: 0 for a message that was handled or has an unknown
// code, -1 for one that was dropped. `calls` is compared whole and in order, so an empty list
// means that no receiver may be called.
struct AnalysisCase {
  const char* name;
  Where where;
  Bytes message;
  int result;
  Calls calls;
};

// Peripheral rows are numbered from myrank - 11, but never below 1: 20 gives 9, 13 gives 2, 12 and
// 5 give 1. 4294967295 gives 4294967284, which a signed myrank would get wrong. "move" follows the
// peripheral rows, even when there are none. Rows are handed on as they are read, so a row cut
// short returns -1 but the earlier calls stand. The daily type shows nothing, yet its rows must
// still fit. An unknown code returns 0, while an answer without its panel returns -1.
const AnalysisCase kCases[] = {
    // SC_INFORMATION
    {"information", Where::kGame, information("hello"), 0, {"information|hello"}},
    {"information_empty_is_4_bytes", Where::kGame, information(""), 0, {"information|"}},
    {"information_invalid_utf8", Where::kGame, cat({i16(100), i16(2), raw("a\xFF")}), 0,
     {"information|a\xEF\xBF\xBD"}},
    {"information_negative_length", Where::kGame, cat({i16(100), i16(-1), raw("abc")}), -1, {}},
    {"information_length_past_end", Where::kGame, cat({i16(100), i16(4), raw("abc")}), -1, {}},
    {"information_no_controller", Where::kNoController, information("hello"), -1, {}},

    // SC_POPULATION
    {"population", Where::kGame, population(0x0102030405060708, 4000000000U, 7, -2), 0,
     {"recv_population|72623859790382856|4000000000|7|-2"}},
    {"population_trailing_bytes_ignored", Where::kGame, cat({population(1, 2, 3, 4), raw("zz")}), 0,
     {"recv_population|1|2|3|4"}},

    // SC_RANKING
    {"ranking_peripheral_myrank_5", Where::kRanking, ranking(Constants::PERIPHERAL, 5, 3, kThreeRows), 0,
     {"add_node_peripheral|1|5|a|10", "add_node_peripheral|2|5|bb|20", "add_node_peripheral|3|5|ccc|30", "move"}},
    {"ranking_peripheral_myrank_20", Where::kRanking, ranking(Constants::PERIPHERAL, 20, 3, kThreeRows), 0,
     {"add_node_peripheral|9|20|a|10", "add_node_peripheral|10|20|bb|20", "add_node_peripheral|11|20|ccc|30",
      "move"}},
    {"ranking_peripheral_myrank_12_starts_at_1", Where::kRanking, ranking(Constants::PERIPHERAL, 12, 1, row("a", 1)),
     0, {"add_node_peripheral|1|12|a|1", "move"}},
    {"ranking_peripheral_myrank_13_starts_at_2", Where::kRanking, ranking(Constants::PERIPHERAL, 13, 1, row("a", 1)),
     0, {"add_node_peripheral|2|13|a|1", "move"}},
    {"ranking_peripheral_myrank_0_starts_at_1", Where::kRanking, ranking(Constants::PERIPHERAL, 0, 1, row("a", 1)), 0,
     {"add_node_peripheral|1|0|a|1", "move"}},
    {"ranking_peripheral_top_myrank_unsigned", Where::kRanking,
     ranking(Constants::PERIPHERAL, 0xFFFFFFFFU, 1, row("a", 1)), 0,
     {"add_node_peripheral|4294967284|4294967295|a|1", "move"}},
    {"ranking_total", Where::kRanking, ranking(Constants::TOTAL, 5, 3, kThreeRows), 0,
     {"add_node|1|5|a|10", "add_node|2|5|bb|20", "add_node|3|5|ccc|30"}},
    {"ranking_total_count_0", Where::kRanking, ranking(Constants::TOTAL, 5, 0, {}), 0, {}},
    {"ranking_peripheral_count_0_still_moves", Where::kRanking, ranking(Constants::PERIPHERAL, 5, 0, {}), 0, {"move"}},
    {"ranking_negative_count_is_no_rows", Where::kRanking, ranking(Constants::PERIPHERAL, 5, -3, kThreeRows), 0,
     {"move"}},
    {"ranking_daily_shows_nothing", Where::kRanking, ranking(Constants::DAILY, 5, 3, kThreeRows), 0, {}},
    {"ranking_daily_lengths_still_tested", Where::kRanking, ranking(Constants::DAILY, 5, 4, kThreeRows), -1, {}},
    {"ranking_unknown_type_shows_nothing", Where::kRanking, ranking(9, 5, 3, kThreeRows), 0, {}},
    {"ranking_third_row_cut_short", Where::kRanking,
     ranking(Constants::PERIPHERAL, 5, 3, cat({row("a", 10), row("bb", 20), i16(3), raw("ccc"), Bytes{0x1E, 0x00, 0x00}})),
     -1, {"add_node_peripheral|1|5|a|10", "add_node_peripheral|2|5|bb|20"}},
    {"ranking_negative_name_length", Where::kRanking,
     ranking(Constants::TOTAL, 5, 2, cat({row("a", 10), i16(-1), raw("bbbbbbbb")})), -1, {"add_node|1|5|a|10"}},
    {"ranking_empty_and_invalid_names", Where::kRanking,
     ranking(Constants::TOTAL, 5, 2, cat({row("", 10), row("\xE6\x97", 20)})), 0,
     {"add_node|1|5||10", "add_node|2|5|\xEF\xBF\xBD|20"}},

    // SC_PREFECTURE_RANKING and SC_COUNTRY_RANKING
    {"prefecture_ranking", Where::kPrefecture,
     region(103, 4, 500, 2, cat({region_row(13, 900), region_row(1, 800)})), 0,
     {"my_prefecture_point|4|13|500", "prefecture_node|1|13|900", "prefecture_node|2|1|800"}},
    {"prefecture_ranking_8_bytes", Where::kPrefecture, cat({i16(103), i16(4), u32(500)}), -1,
     {"my_prefecture_point|4|13|500"}},
    {"prefecture_ranking_10_bytes_count_0", Where::kPrefecture, region(103, 4, 500, 0, {}), 0,
     {"my_prefecture_point|4|13|500"}},
    {"prefecture_ranking_negative_count", Where::kPrefecture, region(103, -1, 500, -2, region_row(1, 1)), 0,
     {"my_prefecture_point|-1|13|500"}},
    {"country_ranking", Where::kCountry, region(104, 2, 70, 2, cat({region_row(1, 90), region_row(5, 80)})), 0,
     {"my_country_point|2|1|70", "country_node|1|1|90", "country_node|2|5|80"}},
    {"country_ranking_8_bytes", Where::kCountry, cat({i16(104), i16(2), u32(70)}), -1, {"my_country_point|2|1|70"}},

    // SC_SEND_CHAT
    {"chat", Where::kGame, chat("nick", 42, "hi there", "12:00"), 0, {"receive_chat|nick|42|hi there|12:00"}},
    {"chat_empty_is_12_bytes", Where::kGame, chat("", 0, "", ""), 0, {"receive_chat||0||"}},
    {"chat_texts_decoded", Where::kGame, chat("\xE6\x97\xA5", 1, "\xC0", "\xF0\x9F\x98\x80"), 0,
     {"receive_chat|\xE6\x97\xA5|1|\xEF\xBF\xBD|\xF0\x9F\x98\x80"}},
    {"chat_top_bit_length_is_unsigned", Where::kGame, cat({i16(105), u16(0xFFFF), raw("nick....")}), -1, {}},

    // SC_LOGIN_NUM
    {"login_number", Where::kGame, login(0xFFFFFFFFU), 0, {"receive_login_number|4294967295"}},

    // Codes outside the table
    {"unknown_code_99", Where::kRanking, cat({i16(99), population(1, 2, 3, 4)}), 0, {}},
    {"unknown_code_107", Where::kRanking, cat({i16(107), raw("abc")}), 0, {}},
    {"unknown_code_negative", Where::kGame, i16(-1), 0, {}},

    // Ranking answers without their panel
    {"ranking_without_panel_flag", Where::kRankingFlagDown, ranking(Constants::TOTAL, 5, 3, kThreeRows), -1, {}},
    {"ranking_flag_but_no_panel", Where::kPanelFlagOnly, ranking(Constants::PERIPHERAL, 5, 0, {}), -1, {}},
    {"ranking_in_prefecture_panel", Where::kPrefecture, ranking(Constants::PERIPHERAL, 5, 0, {}), -1, {}},
    {"prefecture_ranking_in_ranking_panel", Where::kRanking, region(103, 4, 500, 0, {}), -1, {}},
    {"country_ranking_in_prefecture_panel", Where::kPrefecture, region(104, 4, 500, 0, {}), -1, {}},
    {"prefecture_ranking_no_panel_open", Where::kGame, region(103, 4, 500, 0, {}), -1, {}},
};

class Analysis : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(Analysis, HandsOnWhatTheMessageHolds) {
  test::LinkHarness h;
  arrange(h, GetParam().where);
  EXPECT_EQ(h.analyse(GetParam().message), GetParam().result);
  EXPECT_EQ(h.calls, GetParam().calls);
}

// The case name becomes part of the test name, so it must be unique in its table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Analysis, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AnalysisCase>& p) { return std::string(p.param.name); });

// ------------------------------------------------------------ every length test

// A whole message and what each of its calls needs: a call is made once the
// message reaches `from` bytes; `whole_only` calls need all of it.
struct CutCase {
  const char* name;
  Where where;
  Bytes whole;
  // Keep these in ascending order: the test appends them as they stand and compares the list in
  // order.
  std::vector<std::pair<std::size_t, std::string>> partial;
  Calls whole_only;
};

// Ranking rows end at 21, 29 and 38. In a regional answer the player's own point is complete at 8,
// the count at 10 and the rows at 16 and 22, so a 9-byte prefecture answer makes one call and
// still returns -1. Information, population, chat and login make no call until their last byte is
// there. "move" stands under whole_only because it belongs to the finished message, not to a row.
const CutCase kCuts[] = {
    {"information", Where::kGame, information("hello"), {}, {"information|hello"}},
    {"population", Where::kGame, population(1, 2, 3, 4), {}, {"recv_population|1|2|3|4"}},
    {"ranking_peripheral",
     Where::kRanking,
     ranking(Constants::PERIPHERAL, 5, 3, kThreeRows),
     {{21, "add_node_peripheral|1|5|a|10"}, {29, "add_node_peripheral|2|5|bb|20"}, {38, "add_node_peripheral|3|5|ccc|30"}},
     {"move"}},
    {"ranking_total",
     Where::kRanking,
     ranking(Constants::TOTAL, 5, 3, kThreeRows),
     {{21, "add_node|1|5|a|10"}, {29, "add_node|2|5|bb|20"}, {38, "add_node|3|5|ccc|30"}},
     {}},
    {"prefecture_ranking",
     Where::kPrefecture,
     region(103, 4, 500, 2, cat({region_row(13, 900), region_row(1, 800)})),
     {{8, "my_prefecture_point|4|13|500"}, {16, "prefecture_node|1|13|900"}, {22, "prefecture_node|2|1|800"}},
     {}},
    {"country_ranking",
     Where::kCountry,
     region(104, 2, 70, 1, region_row(5, 80)),
     {{8, "my_country_point|2|1|70"}, {16, "country_node|1|5|80"}},
     {}},
    {"chat", Where::kGame, chat("ab", 3, "cd", "ef"), {}, {"receive_chat|ab|3|cd|ef"}},
    {"chat_empty", Where::kGame, chat("", 3, "", ""), {}, {"receive_chat||3||"}},
    {"login_number", Where::kGame, login(9), {}, {"receive_login_number|9"}},
};

class LengthTests : public ::testing::TestWithParam<CutCase> {};

// The whole message stays in the receive buffer while its length is cut, so
// a read past the length would find real fields and show in the calls.
TEST_P(LengthTests, EveryFieldEndingAtTheLengthIsTakenAndOneByteShortIsNot) {
  const CutCase& c = GetParam();
  // Runs up to and including the full size. For ranking_peripheral, length 28 expects one row and
  // -1, length 29 expects two rows and still -1, and length 38 expects three rows, "move" and 0.
  // Each length gets a new harness, so calls from the previous one cannot mix in.
  for (std::size_t length = 0; length <= c.whole.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    test::LinkHarness h;
    arrange(h, c.where);
    Calls expected;
    for (const auto& [from, call] : c.partial) {
      if (length >= from) expected.push_back(call);
    }
    const bool whole = length == c.whole.size();
    if (whole) expected.insert(expected.end(), c.whole_only.begin(), c.whole_only.end());
    EXPECT_EQ(h.analyse(c.whole, static_cast<int>(length)), whole ? 0 : -1);
    EXPECT_EQ(h.calls, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LengthTests, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase>& p) { return std::string(p.param.name); });

// ------------------------------------------------------------ scenes

TEST(AnalysisScene, GameSceneMessagesOutsideTheGameSceneAreDropped) {
  const Bytes messages[] = {information("hello"),
                            population(1, 2, 3, 4),
                            ranking(Constants::PERIPHERAL, 5, 3, kThreeRows),
                            region(103, 4, 500, 0, {}),
                            region(104, 4, 500, 0, {}),
                            chat("a", 1, "b", "c"),
                            login(1)};
  // Each message is well formed and has its receiver present, so in the game scene it would be
  // handled. That leaves the scene status as the only cause of the -1.
  for (SCENE_STATUS scene : {SCENE_STATUS::START_SCENE, SCENE_STATUS::TRANSITION, SCENE_STATUS::END_SCENE}) {
    for (const Bytes& message : messages) {
      SCOPED_TRACE(test::hex_of(message));
      // Everything a message could want is there; only the scene is wrong.
      test::LinkHarness h;
      h.enter_game_scene(true);
      h.open_panel<test::RecordingRanking>("PanelRanking");
      h.open_panel<test::RecordingPrefectureRanking>("PanelPrefecture");
      h.open_panel<test::RecordingCountryRanking>("PanelCountry");
      // Must follow enter_game_scene, which sets the status to GAME_SCENE.
      h.session().sstatus = scene;
      EXPECT_EQ(h.analyse(message), -1);
      EXPECT_TRUE(h.calls.empty());
    }
  }
}

TEST(AnalysisScene, AnInactivePanelIsNotOpen) {
  test::LinkHarness h;
  h.enter_game_scene(true);
  // With an active panel the same message, a peripheral ranking without rows, returns 0 and calls
  // "move". The -1 below therefore comes from set_active(false) alone.
  h.open_panel<test::RecordingRanking>("PanelRanking").set_active(false);
  EXPECT_EQ(h.analyse(ranking(Constants::PERIPHERAL, 5, 0, {})), -1);
  EXPECT_TRUE(h.calls.empty());
}

// ------------------------------------------------------------ messages without a whole code

TEST(AnalysisShortMessage, UnderTwoBytesIsMalformedWhateverTheBufferHeld) {
  // What an earlier message left behind must not complete the code.
  for (const Bytes& before : {cat({i16(99), raw("xx")}), login(7), information("")}) {
    // analyse still copies all of `before` into the buffer. If the length were ignored, none of
    // the three would return -1: 99 gives 0 as an unknown code, and login(7) and information("")
    // give 0 with a call.
    for (int length : {0, 1, -5}) {
      test::LinkHarness h;
      h.enter_game_scene(true);
      EXPECT_EQ(h.analyse(before, length), -1) << test::hex_of(before) << " length " << length;
      EXPECT_TRUE(h.calls.empty());
    }
  }
}

// ------------------------------------------------------------ through the drain loop

TEST(AnalysisDrain, DropsAreLoggedAndTheNextMessagesStillArrive) {
  test::LinkHarness h;
  h.enter_game_scene(false);
  h.link().cstatus = CONNECTION_STATUS::AUTHENTICATED;
  ScriptedLink& link = ScriptedLink::instance();
  link.queue_message(login(7));
  // 0x6A is also the first byte of the login message queued before it. Joined with a 00 left over
  // from that message it would read as code 106, and the login number could be reported twice.
  link.queue_message({0x6A});  // one byte: the code's second byte is missing
  link.queue_message(cat({i16(99), raw("x")}));
  link.queue_message(population(1, 2, 3, 4));
  // Removes whatever was logged during setup, so that only lines from the step are compared.
  h.log.clear();
  // One step has to work through all four messages. Only the one-byte message leaves a log line;
  // the unknown code 99 is passed over without one.
  h.engine().step();
  EXPECT_EQ(h.calls, (Calls{"receive_login_number|7", "recv_population|1|2|3|4"}));
  EXPECT_EQ(h.log, (std::vector<std::string>{"Packet analysis error!! : By fernwick"}));
}

TEST(AnalysisTrace, ADropNamesItsReasonOnlyWhenTheTraceIsOn) {
  struct Case {
    Bytes message;
    const char* reason;
  };
  // The first three fail in their bytes: one byte of a code, 10 of population's 20 bytes, and a
  // text length of -1. The ranking is well formed and fails only because is_panel is false.
  const Case cases[] = {
      {{0x65}, "no complete code"},
      {cat({i16(101), u64(1)}), "shorter than its fields"},
      {cat({i16(100), i16(-1)}), "negative text length"},
      {ranking(Constants::PERIPHERAL, 5, 0, {}), "no panel is open"},
  };
  // Each message runs twice, first with the trace off, when nothing may be captured, then with it
  // on. The login that follows is handled and must add nothing, so exactly one event remains.
  for (const Case& c : cases) {
    test::LinkHarness h;
    h.enter_game_scene(false);
    h.analyse(c.message);
    EXPECT_TRUE(h.engine().trace().captured().empty());
    h.engine().trace().capture_in_memory(true);
    h.analyse(c.message);
    h.analyse(login(1));  // handled: no event
    const auto& events = h.engine().trace().captured();
    ASSERT_EQ(events.size(), 1U) << c.reason;
    EXPECT_EQ(events[0]["event"], "analysis_drop");
    EXPECT_EQ(events[0]["reason"], c.reason);
    // The event carries the received length, for example 10 for the cut population message, not
    // the length the layout would need.
    EXPECT_EQ(events[0]["length"], c.message.size());
  }
}

}  // namespace
}  // namespace poromina
