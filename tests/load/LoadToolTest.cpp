/*
 * Checks the parts of the load tool that need no running server: its command line, the figures its
 * children send back and the summary of the server's own counters. Option lines are split by a
 * small helper and given to the parser. The statistics go out through serialize, come back through
 * deserialize, and are then merged and turned into percentiles. The server figures come from two
 * metrics texts, parsed separately and compared over a given run time. Each test builds its own
 * values, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/load/LoadOptions.h"
#include "tools/load/LoadStats.h"
#include "tools/load/ServerFigures.h"

namespace poromina::load {
namespace {

std::vector<std::string> words(std::string line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < line.size()) {
    const auto space = line.find(' ', at);
    // Without a further space, npos - at is more than what is left, and substr cuts the count down
    // to the rest of the line.
    out.push_back(line.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return out;
}

// The generator must never be pointed at another machine, and its size and
// length stay bounded.
TEST(LoadOptions, OnlyLoopbackAndBoundedRunsAreAccepted) {
  struct Case {
    const char* line;
    bool accepted;
  };
  // Most refused lines differ from an accepted one in a single option, so the refusal can be put
  // down to that option. Several sit just past a limit: 100001 players, 3601 seconds, 65
  // processes. "2.5x" shows that a number must use up its whole word, and the trailing comma that
  // a source list may not hold an empty entry.
  const Case cases[] = {
      {"--server 127.0.0.1:7000 --players 10 --seconds 5", true},
      {"--server 127.3.2.1:7000 --players 10 --seconds 5", true},
      {"--server [::1]:7000 --players 10 --seconds 5", true},
      {"--server [::ffff:127.0.0.1]:7000 --players 10 --seconds 5", true},
      {"--server localhost:7000 --players 10 --seconds 5", true},
      {"--server 10.0.0.1:7000 --players 10 --seconds 5", false},
      {"--server 192.168.1.5:7000 --players 10 --seconds 5", false},
      {"--server [::ffff:8.8.8.8]:7000 --players 10 --seconds 5", false},
      {"--server [2001:db8::1]:7000 --players 10 --seconds 5", false},
      {"--server example.com:7000 --players 10 --seconds 5", false},
      {"--server 127.0.0.1 --players 10 --seconds 5", false},
      {"--server 127.0.0.1:0 --players 10 --seconds 5", false},
      {"--server 127.0.0.1:7000 --players 0 --seconds 5", false},
      {"--server 127.0.0.1:7000 --players 100001 --seconds 5", false},
      {"--server 127.0.0.1:7000 --players 10 --seconds 3601", false},
      {"--server 127.0.0.1:7000 --players 10 --seconds 5 --rate 0", false},
      {"--server 127.0.0.1:7000 --players 10 --seconds 5 --rate 2.5", true},
      {"--server 127.0.0.1:7000 --players 10 --seconds 5 --rate 2.5x", false},
      {"--server 127.0.0.1:7000 --players 10 --seconds 5 --processes 65", false},
      {"--server 127.0.0.1:7000 --players 10", false},
      {"--server 127.0.0.1:7000 --players 10 --seconds 5 --what 1", false},
      {"--server 127.0.0.1:7000 --players 10 --seconds 5 --source 127.0.0.2,127.0.0.3", true},
      {"--server 127.0.0.1:7000 --players 10 --seconds 5 --source 127.0.0.2,10.0.0.1", false},
      {"--server 127.0.0.1:7000 --players 10 --seconds 5 --source 127.0.0.2,", false},
  };
  for (const auto& c : cases) {
    // Both are made anew for each line; an error text left by an earlier case would otherwise
    // satisfy the check that a refusal explains itself.
    LoadOptions options;
    std::string error;
    EXPECT_EQ(parse_load_options(words(c.line), options, &error), c.accepted) << c.line << ": " << error;
    if (!c.accepted) {
      EXPECT_FALSE(error.empty()) << c.line;
    }
  }
}

TEST(LoadOptions, PlayersAreSpreadOverProcessesByDefault) {
  LoadOptions options;
  std::string error;
  ASSERT_TRUE(parse_load_options(words("--server 127.0.0.1:1 --players 20000 --seconds 1"), options, &error));
  EXPECT_EQ(options.processes, 16);  // at most 1250 players each
  // The same options object is parsed into again, so the 16 from the first line must not survive.
  // The 8 processes asked for are cut to 2, one for each player.
  ASSERT_TRUE(parse_load_options(words("--server 127.0.0.1:1 --players 2 --seconds 1 --processes 8"), options, &error));
  EXPECT_EQ(options.processes, 2);  // never a process without players
}

// Children send their figures through a pipe; a cut record must not pass.
TEST(LoadStats, SurviveThePipeAndRefuseACutRecord) {
  LoadStats a;
  a.of(RequestKind::Population).sent = 7;
  // Deliberately out of order, so the percentiles below come out right only if the samples are put
  // in order first.
  a.of(RequestKind::Population).latency_us = {300, 100, 200};
  a.disconnects = 2;
  a.connect_seconds = 1.5;
  a.chat_arrival_us = {1500, 2500};
  const std::string bytes = a.serialize();
  LoadStats b;
  ASSERT_TRUE(b.deserialize(bytes));
  EXPECT_EQ(b.of(RequestKind::Population).sent, 7u);
  EXPECT_EQ(b.of(RequestKind::Population).latency_us.size(), 3u);
  EXPECT_EQ(b.chat_arrival_us, (std::vector<std::uint32_t>{1500, 2500}));
  // Only disconnects was set, to 2, so this shows that lost connections count as errors.
  EXPECT_EQ(b.errors(), 2u);
  // One byte too few and one byte too many are both refused: a record has to fill its string
  // exactly.
  EXPECT_FALSE(LoadStats().deserialize(bytes.substr(0, bytes.size() - 1)));
  EXPECT_FALSE(LoadStats().deserialize(bytes + "x"));

  // b already holds a's figures, so merging a copy of a doubles the counters: 7 + 7 = 14 requests
  // sent and 2 + 2 = 4 disconnects.
  b.merge(LoadStats(a));
  EXPECT_EQ(b.of(RequestKind::Population).sent, 14u);
  EXPECT_EQ(b.disconnects, 4u);
  std::vector<std::uint32_t> samples = b.of(RequestKind::Population).latency_us;
  const Percentiles p = percentiles(samples);
  // Samples are in microseconds and percentiles in milliseconds. 100, 200 and 300, each taken
  // twice, have 200 in the middle and 300 at the top, hence 0.2 and 0.3.
  EXPECT_DOUBLE_EQ(p.p50_ms, 0.2);
  EXPECT_DOUBLE_EQ(p.max_ms, 0.3);
}

}  // namespace
}  // namespace poromina::load

namespace poromina::load {
namespace {

TEST(ServerFigures, DifferencesOfTheServersCountersOverTheRun) {
  const std::string before =
      "# HELP poromina_logins_total Players let in\n# TYPE poromina_logins_total counter\n"
      "poromina_logins_total{transport=\"tcp\"} 5\n"
      "poromina_requests_total{kind=\"population\"} 10\n"
      "poromina_request_seconds_sum{kind=\"population\"} 0.001\n"
      "poromina_request_seconds_count{kind=\"population\"} 10\n"
      "poromina_kills_total 100\n";
  // The refusal and CPU series are missing from the earlier text and must count from zero. The
  // last line is no sample and must not spoil the ones before it.
  const std::string after =
      "poromina_logins_total{transport=\"tcp\"} 205\n"
      "poromina_refusals_total{reason=\"banned\"} 2\n"
      "poromina_requests_total{kind=\"population\"} 30\n"
      "poromina_request_seconds_sum{kind=\"population\"} 0.003\n"
      "poromina_request_seconds_count{kind=\"population\"} 30\n"
      "poromina_kills_total 160\n"
      "poromina_game_thread_cpu_seconds_total 1.5\n"
      "not a sample\n";
  const MetricSamples a = parse_metric_samples(before);
  EXPECT_EQ(a.at("poromina_logins_total{transport=\"tcp\"}"), 5);
  // Cutting the HELP line at its last space would give just this key, so its absence shows that
  // comment lines are skipped.
  EXPECT_FALSE(a.contains("# HELP poromina_logins_total Players let"));
  const std::string text = format_server_figures(a, parse_metric_samples(after), std::chrono::seconds(10));
  // 205 - 5 = 200 logins over TCP. Neither text has a WebSocket series, which is printed as 0.
  EXPECT_NE(text.find("logins             200 TCP, 0 WebSocket; refused 2"), std::string::npos) << text;
  EXPECT_NE(text.find("population         20 requests"), std::string::npos) << text;
  // The mean covers this run alone: (0.003 - 0.001) s over 30 - 10 = 20 requests is 0.0001 s, or
  // 0.100 ms.
  EXPECT_NE(text.find("mean 0.100 ms"), std::string::npos) << text;
  EXPECT_NE(text.find("kills 60"), std::string::npos) << text;
  // 1.5 CPU seconds in a run of 10 seconds is 15%.
  EXPECT_NE(text.find("15.0% busy"), std::string::npos) << text;
}

}  // namespace
}  // namespace poromina::load
