// The server's /metrics against what a scripted session did: logins,
// refusals, requests, kills and chat lines counted as they happened, and
// the page in a format Prometheus's own checker takes.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/ServerMessage.h"
#include "server/StatusHttpServer.h"
#include "tests/operator/MetricsText.h"
#include "tests/server/LoopbackServerFixture.h"
#include "tests/server/WebSocketTestClient.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using test::chat_message;
using test::guid;
using test::hex;
using test::sample;
using test::TestClient;

// A server on loopback with its WebSocket and metrics listeners switched on. Tests act as players
// first and then read the figures, with page for a single fetch or page_with where counters may
// still be moving.
class MetricsTest : public test::LoopbackServerFixture {
 protected:
  void SetUp() override {
    ServerConfig c;
    c.data_dir = dir_.path() / "data";
    // Port 0 lets the system pick a free one, so tests running side by side do not collide; the
    // server is asked for the real number afterwards.
    c.websocket.listen = Endpoint{"127.0.0.1", 0};
    c.admin.metrics_listen = Endpoint{"127.0.0.1", 0};
    c.requests.chat_lines_per_minute = 0;
    // Far above the 12 kills reported below, so that this setting plays no part in the expected
    // totals.
    c.world.kills_per_second = 10'000;
    start(c);
    ASSERT_NE(server_->metrics_port(), 0);
  }

  // Gives an empty string when the request fails or is not answered with 200. No sample is found
  // in that, so page_with simply tries again.
  std::string page() {
    httplib::Client http("127.0.0.1", server_->metrics_port());
    http.set_read_timeout(20, 0);
    const auto r = http.Get("/metrics");
    if (!r || r->status != 200) return {};
    EXPECT_TRUE(r->get_header_value("Content-Type").starts_with("text/plain; version=0.0.4"));
    return r->body;
  }

  // Scrapes until every sample has its value: counters move as things
  // happen, the game thread's gauges once a second.
  std::string page_with(const std::map<std::string, double>& expected) {
    // Running out of time is not a failure here: the last page fetched is returned as it is, and
    // the caller must check the figures itself.
    const auto deadline = std::chrono::steady_clock::now() + TestClient::kWait;
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
      text = page();
      bool all = true;
      // All values must hold in one and the same page. sample gives an optional, so a series that
      // is missing never equals its expected value, not even an expected 0.
      for (const auto& [series, value] : expected) all = all && sample(text, series) == value;
      if (all) return text;
      std::this_thread::sleep_for(50ms);
    }
    return text;
  }
};

TEST_F(MetricsTest, CountersSayWhatTheSessionDid) {
  // N logins: three on TCP, one from a browser; one refused as too old.
  std::vector<std::unique_ptr<TestClient>> players;
  for (int n = 1; n <= 3; ++n) players.push_back(player(n));
  auto browser = std::make_unique<test::WebSocketTestClient>(server_->websocket_port());
  ASSERT_TRUE(browser->join(guid(4), "browser"));
  // The browser client becomes the fourth entry, so the loops below treat it like the TCP players
  // and it sends the fourth chat line.
  players.push_back(std::move(browser));
  auto old = client();
  EXPECT_FALSE(old->join(guid(5), "old", 10));
  // Has to live until the page is read, since it is the one connection counted as waiting for a
  // HELLO.
  auto silent = client();  // connected, never says HELLO

  // K kills in two reports, three population requests, L chat lines.
  players[0]->data(hex("6800 0500 0000 0000"));
  // 5 kills in the first report and 7 in this one make the 12 expected in total, from 2 reports.
  players[1]->data(hex("6800 0700 0000 0000"));
  for (int i = 0; i < 3; ++i) {
    players[2]->data(hex("6700"));
    // Each answer is awaited before the next request goes out, so requests and answers both stand
    // at three when the page is fetched.
    ASSERT_TRUE(players[2]->next_data(101));
  }
  const std::vector<std::string> lines{"one", "two", "three", "four"};
  for (std::size_t i = 0; i < lines.size(); ++i) players[i]->data(chat_message(lines[i]));
  // Every client reads all four lines, its own included. That makes 4 x 4 = 16 deliveries, all of
  // them received before the first scrape.
  for (auto& p : players) {
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_TRUE(p->next_data(reply_code::kSendChat)) << "line " << i;
  }
  httplib::Client status("127.0.0.1", server_->http_port());
  // Asked for exactly once, because the expected count of answers with status 200 is 1.
  ASSERT_TRUE(status.Get(kStatusPath));

  const std::string text = page_with({
      {"poromina_logins_total{transport=\"tcp\"}", 3},
      {"poromina_logins_total{transport=\"websocket\"}", 1},
      {"poromina_players_online{transport=\"tcp\"}", 3},
      {"poromina_players_online{transport=\"websocket\"}", 1},
      {"poromina_refusals_total{reason=\"update_required\"}", 1},
      {"poromina_connections_waiting_for_hello", 1},
      {"poromina_kill_reports_total", 2},
      {"poromina_kills_total", 12},
      {"poromina_requests_total{kind=\"population\"}", 3},
      {"poromina_answers_total{kind=\"population\"}", 3},
      {"poromina_request_seconds_count{kind=\"population\"}", 3},
      {"poromina_chat_lines_total{outcome=\"broadcast\"}", 4},
      {"poromina_chat_round_lines_total", 4},
      {"poromina_chat_deliveries_total", 16},  // four lines to four players
      {"poromina_status_requests_total{status=\"200\"}", 1},
  });
  // page_with returns quietly after a timeout, so the main series are checked again here, with the
  // whole page printed if one is missing.
  for (const char* series : {"poromina_logins_total{transport=\"tcp\"}", "poromina_kills_total",
                             "poromina_chat_deliveries_total", "poromina_connections_waiting_for_hello",
                             "poromina_status_requests_total{status=\"200\"}"}) {
    EXPECT_TRUE(sample(text, series)) << series << " missing from\n" << text;
  }
  EXPECT_EQ(sample(text, "poromina_logins_total{transport=\"tcp\"}"), 3);
  EXPECT_EQ(sample(text, "poromina_kills_total"), 12);
  EXPECT_EQ(sample(text, "poromina_chat_deliveries_total"), 16);
  // Nobody was banned, yet the series must be on the page with the value 0; a missing one would
  // not compare equal.
  EXPECT_EQ(sample(text, "poromina_refusals_total{reason=\"banned\"}"), 0);
  EXPECT_GT(sample(text, "poromina_process_memory_bytes{kind=\"resident\"}").value_or(0), 0);
}

TEST_F(MetricsTest, PageIsWhatPromtoolAccepts) {
  const std::string promtool = "/usr/bin/promtool";
  if (!std::filesystem::exists(promtool)) {
    GTEST_SKIP() << "promtool is not installed (Debian's prometheus package): the text format is not checked";
  }
  auto p = player(1);
  p->data(hex("6800 0300 0000 0000"));
  p->data(chat_message("hello"));
  ASSERT_TRUE(p->next_data(reply_code::kSendChat));
  // Waiting for the chat round to be counted gives the checker a page with real activity in it,
  // not just the figures of an idle server.
  const std::string text = page_with({{"poromina_chat_round_lines_total", 1}});
  ASSERT_FALSE(text.empty());
  const auto file = dir_.path() / "metrics.txt";
  // The temporary stream is closed at the end of this statement, so the shell command below reads
  // a complete file.
  std::ofstream(file) << text;
  const std::string command = promtool + " check metrics < " + file.string() + " > " +
                              (dir_.path() / "promtool.out").string() + " 2>&1";
  // std::system hands back only a status, so promtool's output and errors go to a file that is
  // read for the failure message.
  const int status = std::system(command.c_str());
  std::ifstream out(dir_.path() / "promtool.out");
  const std::string said((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << said;
}

// Runs promtool with `args` on `input`; its exit status, and what it said in `said`.
int run_promtool(const std::filesystem::path& folder, const std::string& args, const std::string& input,
                 std::string& said) {
  // The input is passed as a file name, not on standard input as in the test above. Callers should
  // only compare the result with 0: it is the raw value of std::system, where an exit code of 1
  // shows up as 256 on Linux.
  const auto in = folder / "promtool.in";
  const auto out = folder / "promtool.out";
  std::ofstream(in) << input;
  const std::string command = "/usr/bin/promtool " + args + " " + in.string() + " > " + out.string() + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream read(out);
  said.assign(std::istreambuf_iterator<char>(read), std::istreambuf_iterator<char>());
  return status;
}

// Collects the query of every dashboard target and looks up each metric name in a live page. Where
// promtool is installed, the queries are also parsed by it.
TEST_F(MetricsTest, DashboardAsksOnlyForWhatTheServerServes) {
  std::ifstream file(std::filesystem::path(POROMINA_SOURCE_DIR) / "packaging" / "grafana-poromina-server.json");
  const auto dashboard = nlohmann::json::parse(file);
  std::vector<std::string> queries;
  // at throws when a key is missing, so a panel without targets fails the test instead of being
  // passed over.
  for (const auto& panel : dashboard.at("panels")) {
    for (const auto& target : panel.at("targets")) queries.push_back(target.at("expr").get<std::string>());
  }
  // With no queries the loops below would have nothing to check and the test would pass for no
  // reason.
  ASSERT_FALSE(queries.empty());
  const std::string text = page();
  std::set<std::string> served;
  const std::regex type_line("# TYPE (\\w+) (\\w+)");
  for (std::sregex_iterator m(text.begin(), text.end(), type_line), end; m != end; ++m) {
    const std::string name = (*m)[1];
    served.insert(name);
    // A histogram has one TYPE line with its base name, while its samples carry these three
    // endings. Queries use the longer names, so they have to be added.
    if ((*m)[2] == "histogram") {
      for (const char* part : {"_bucket", "_sum", "_count"}) served.insert(name + part);
    }
  }
  const std::regex metric_name("poromina_\\w+");
  for (const auto& query : queries) {
    for (std::sregex_iterator m(query.begin(), query.end(), metric_name), end; m != end; ++m) {
      EXPECT_TRUE(served.contains(m->str())) << m->str() << " in " << query;
    }
  }
  if (!std::filesystem::exists("/usr/bin/promtool")) {
    // The metric names have been checked by this point; only the parsing of the queries is
    // skipped.
    GTEST_SKIP() << "promtool is not installed (Debian's prometheus package): the queries are not parsed";
  }
  // Grafana's own variables stand for a range and a label match here.
  std::string rules = "groups:\n- name: dashboard\n  rules:\n";
  for (std::size_t i = 0; i < queries.size(); ++i) {
    // A dollar sign means the end of the text in a regular expression, hence the backslashes. A
    // range written [$__rate_interval] becomes [1m], which promtool can parse.
    std::string expr = std::regex_replace(queries[i], std::regex("\\$__rate_interval"), "1m");
    expr = std::regex_replace(expr, std::regex("\\$instance"), ".*");
    // promtool checks rule files, so each query is wrapped in a recording rule of its own, with
    // the index keeping the names apart. The single quotes let YAML take the double quotes around
    // label values as they are.
    rules += "  - record: dashboard:query" + std::to_string(i) + "\n    expr: '" + expr + "'\n";
  }
  std::string said;
  EXPECT_EQ(run_promtool(dir_.path(), "check rules", rules, said), 0) << said << rules;
}

TEST_F(MetricsTest, OnlyMetricsAreServed) {
  httplib::Client http("127.0.0.1", server_->metrics_port());
  const auto other = http.Get("/");
  // Having a response at all shows that the listener was reached, so the 404 below is its own
  // answer.
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
  EXPECT_TRUE(http.Get("/metrics"));
}

}  // namespace
}  // namespace poromina::server
