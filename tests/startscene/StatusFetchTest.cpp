// The start scene fetching the status file: what the player sees for each
// answer, and what the request carries.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "linkwell/scripted/ScriptedLink.h"
#include "platform/engine/ui/Button.h"
#include "tests/startscene/StartSceneRig.h"

namespace poromina::testing {
namespace {

using linkwell::scripted::ScriptedLink;

// Every rig in this file starts with this player already in Prefs: name, prefecture 14, country 1.
const StoredPlayer kReturning{"Taro", 14, 1};

// Refused points the client at a port of its own instead of the test server. The two Tls kinds
// serve HTTPS with the same throw-away certificates and differ only in whether the client is given
// the CA file.
enum class Transport { Plain, Refused, TlsUntrusted, TlsTrusted };
enum class Outcome { Connect, Maintenance, CannotConnect };

// One answer and what must come of it. host and port are compared only when the outcome is
// Connect, so the other rows leave them "".
struct FetchCase {
  const char* name;
  Transport transport;
  int status;
  std::string body;
  Outcome outcome;
  const char* host;
  const char* port;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FetchCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FetchCase& c, std::ostream* out) { *out << c.name; }

// A throw-away CA and server certificate, and the CA written where the client can read it.
class TlsFiles {
 public:
  // The certificate has to name the loopback host used in the URL, or the check of the host would
  // fail even with the CA trusted. A constructor cannot hold an ASSERT that ends the test, so any
  // failure here just leaves `written` false for the test to look at.
  TlsFiles() : pki(platform::testing::make_test_pki("IP:127.0.0.1,DNS:localhost")) {
    // A folder of its own: test processes run side by side.
    std::string pattern = (std::filesystem::temp_directory_path() / "startscene_tls_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // buffer. On failure `dir` stays empty, and the destructor then has nothing to remove.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    dir = pattern;
    ca_file = (dir / "ca.pem").string();
    written = pki.ca_certificate && platform::testing::write_pem(*pki.ca_certificate, ca_file);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TlsFiles() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  // A copy would remove the same folder a second time, perhaps while the other object still uses
  // it.
  TlsFiles(const TlsFiles&) = delete;
  TlsFiles& operator=(const TlsFiles&) = delete;

  platform::testing::TestPki pki;
  std::filesystem::path dir;
  std::string ca_file;
  bool written = false;
};

class StatusFetch : public ::testing::TestWithParam<FetchCase> {};

// Serves one row's answer, runs the scene until it either starts the link or shows a panel, and
// then checks that exactly the expected one of the two happened.
TEST_P(StatusFetch, ShowsThePanelOrStartsTheLink) {
  const FetchCase& c = GetParam();
  const bool tls = c.transport == Transport::TlsUntrusted || c.transport == Transport::TlsTrusted;
  // Keys are made only where they are needed: they take a while.
  const auto files = tls ? std::make_unique<TlsFiles>() : nullptr;
  if (tls) {
    // Stops here when the certificates could not be made or written, before the server and the
    // client depend on them.
    ASSERT_TRUE(files->written);
  }
  // `files` is declared earlier and so destroyed later: the certificates behind this pointer
  // outlive the server.
  StatusServer server(tls ? &files->pki : nullptr);
  server.serve(c.status, c.body);
  platform::testing::RefusingPort refusing;

  RigOptions options;
  options.player = kReturning;
  // In the Refused case the server still runs but is never addressed, so that row's status and
  // body play no part.
  options.status_url = c.transport == Transport::Refused
                           ? "http://127.0.0.1:" + std::to_string(refusing.port()) + kStatusPath
                           : server.url();
  // TlsUntrusted leaves ca_file empty. The served body is the same good one as for TlsTrusted, so
  // only the missing CA can turn the outcome into CannotConnect.
  if (c.transport == Transport::TlsTrusted) options.ca_file = files->ca_file;
  StartSceneRig rig(options);

  // Either sign ends the wait, so a wrong outcome fails in the checks below with its details, and
  // only a scene that does nothing runs into the time limit.
  ASSERT_TRUE(rig.run_until([&] { return rig.network_starts() > 0 || !rig.panels().empty(); }));
  // Gives a second panel or a second start thirty frames to turn up, which the exact counts below
  // would catch.
  rig.step(30);  // nothing more follows
  EXPECT_TRUE(rig.shown("loading"));
  switch (c.outcome) {
    case Outcome::Connect: {
      EXPECT_TRUE(rig.panels().empty());
      const auto calls = ScriptedLink::instance().calls();
      const auto start = std::find_if(calls.begin(), calls.end(), [](const auto& k) { return k.name == "network_start"; });
      // Must stop the test on failure, as the next line dereferences the iterator.
      ASSERT_NE(start, calls.end());
      EXPECT_EQ(start->args, (std::vector<std::string>{"0", c.host, c.port}));
      // An unset optional never equals a string, so the empty_host_and_port row also proves that
      // an empty line is stored as "" and not left unset.
      EXPECT_EQ(rig.session().host, c.host);
      EXPECT_EQ(rig.session().port, c.port);
      EXPECT_EQ(rig.network_starts(), 1u);
      break;
    }
    case Outcome::Maintenance:
      // Comparing the whole list also rules out a second panel or one of another kind.
      EXPECT_EQ(rig.panels(), std::vector<std::string>{"PanelOnMaintenance(Clone)"});
      EXPECT_EQ(rig.network_starts(), 0u);
      break;
    case Outcome::CannotConnect:
      EXPECT_EQ(rig.panels(), std::vector<std::string>{"PanelCannotConnect(Clone)"});
      EXPECT_EQ(rig.network_starts(), 0u);
      // The two_lines row does carry a host, "game.example", but no port. The session must not
      // keep half an answer.
      EXPECT_FALSE(rig.session().host.has_value());
      break;
  }
}

// The not_found row has a complete body, so only the 404 can make it fail. The row names become
// part of the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, StatusFetch,
    ::testing::Values(
        FetchCase{"three_lines", Transport::Plain, 200, "0\ngame.example\n7000\n", Outcome::Connect, "game.example", "7000"},
        FetchCase{"crlf", Transport::Plain, 200, "0\r\ngame.example\r\n7000\r\n", Outcome::Connect, "game.example", "7000"},
        FetchCase{"cr", Transport::Plain, 200, "0\rgame.example\r7000", Outcome::Connect, "game.example", "7000"},
        FetchCase{"extra_lines", Transport::Plain, 200, "0\ngame.example\n7000\nnotice\n1\n", Outcome::Connect,
                  "game.example", "7000"},
        FetchCase{"empty_host_and_port", Transport::Plain, 200, "0\n\n\n", Outcome::Connect, "", ""},
        FetchCase{"maintenance", Transport::Plain, 200, "1\ngame.example\n7000\n", Outcome::Maintenance, "", ""},
        FetchCase{"maintenance_alone", Transport::Plain, 200, "1", Outcome::Maintenance, "", ""},
        FetchCase{"two_lines", Transport::Plain, 200, "0\ngame.example\n", Outcome::CannotConnect, "", ""},
        FetchCase{"empty_file", Transport::Plain, 200, "", Outcome::CannotConnect, "", ""},
        FetchCase{"not_found", Transport::Plain, 404, "0\ngame.example\n7000\n", Outcome::CannotConnect, "", ""},
        FetchCase{"refused", Transport::Refused, 200, "", Outcome::CannotConnect, "", ""},
        FetchCase{"tls_untrusted", Transport::TlsUntrusted, 200, "0\ngame.example\n7000\n", Outcome::CannotConnect, "",
                  ""},
        FetchCase{"tls_trusted", Transport::TlsTrusted, 200, "0\ngame.example\n7000\n", Outcome::Connect,
                  "game.example", "7000"}),
    [](const ::testing::TestParamInfo<FetchCase>& param_info) { return std::string(param_info.param.name); });

// Both rounds share one server, whose record of requests keeps growing. The engine language is set
// to English to show that the request asks for Japanese regardless.
TEST(StatusRequest, WaitsASecondThenAsksInJapaneseWithTheTime) {
  StatusServer server;
  server.serve(200, "0\ngame.example\n7000\n");
  struct Case {
    // The second base already has a query. If the time were joined with another "?", v would read
    // as "2?t=..." and t would be missing.
    std::string base;
    const char* v;
  } cases[] = {{server.url(), ""}, {server.url() + "?v=2", "2"}};
  for (const Case& c : cases) {
    RigOptions options;
    options.player = kReturning;
    options.status_url = c.base;
    options.language = engine::SystemLanguage::English;
    // 0 in the first round and 1 in the second, so each round counts only its own request.
    const std::size_t before = server.seen().size();
    StartSceneRig rig(options);
    rig.step(55);
    EXPECT_EQ(server.seen().size(), before) << "asked before the wait was over";
    ASSERT_TRUE(rig.run_until([&] { return rig.network_starts() > 0; })) << c.base;
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), before + 1);
    // regex_match takes the whole text: "20" and twelve more digits, as in 20240309170502. A
    // longer or shorter stamp fails.
    EXPECT_TRUE(std::regex_match(seen.back().query_t, std::regex("20[0-9]{12}"))) << seen.back().query_t;
    EXPECT_EQ(seen.back().query_v, c.v);
    EXPECT_EQ(seen.back().accept_language, "ja");
  }
}

// The first answer lacks the port line, which brings up the panel. The second is complete, so the
// link can start only if the file is really fetched again.
TEST(StatusRequest, RetryOnTheCannotConnectPanelFetchesAgain) {
  StatusServer server;
  server.serve(200, "0\ngame.example\n");
  RigOptions options;
  options.player = kReturning;
  options.status_url = server.url();
  StartSceneRig rig(options);
  ASSERT_TRUE(rig.run_until([&] { return !rig.panels().empty(); }));

  // Has to come before the click, so that the second fetch cannot meet the old answer.
  server.serve(200, "0\ngame.example\n7000\n");
  engine::GameObject* retry = rig.engine.find("Canvas/PanelCannotConnect(Clone)/Button");
  ASSERT_NE(retry, nullptr);
  ASSERT_TRUE(retry->get_component<engine::Button>()->click());
  EXPECT_EQ(rig.decision_sounds(), 1u);
  // One frame is enough for the panel to go. The fetch itself takes real time and is waited for
  // separately.
  rig.step();
  EXPECT_TRUE(rig.panels().empty());
  ASSERT_TRUE(rig.run_until([&] { return rig.network_starts() > 0; }));
  // The failed fetch and the retry, with no further request in between.
  EXPECT_EQ(server.seen().size(), 2u);
}

}  // namespace
}  // namespace poromina::testing
