/*
 * Feeds settings to the loader, mostly as text and twice as a file on disk, and checks either the
 * ServerConfig that results or the message that comes back. load_config_text is given the name to
 * use in messages and the directory that relative paths are joined to, so those tests need no
 * file. load_config_file gets both from the path it is handed. A message begins with the name and
 * the line number, followed by the dotted key where one is known, and several tests rely on that
 * exact form.
 */
#include "server/ConfigFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

// Each text holds one mistake, and the message has to point at the line and key an operator would
// need to edit.
TEST(ConfigFile, BadValuesNameFileLineAndKey) {
  struct Case {
    const char* text;
    const char* error;  // expected start of the message
  };
  const Case cases[] = {
      {"[game]\nmax_players = 0\n", "test.toml:2: game.max_players: expected an integer from 1 to 1000000, got 0"},
      {"[game]\nmax_players = \"ten\"\n", "test.toml:2: game.max_players: expected an integer"},
      {"\n[game]\nlisten = \"nohost\"\n", "test.toml:3: game.listen: expected HOST:PORT"},
      {"[game]\nlisten = \"h:70000\"\n", "test.toml:2: game.listen: expected HOST:PORT with a port"},
      {"[game]\nmax_player = 5\n", "test.toml:2: game.max_player: unknown setting"},
      {"[status]\nmaintenance = \"yes\"\n", "test.toml:2: status.maintenance: expected true or false"},
      {"[status]\ncertificate = \"a.pem\"\n", "test.toml:2: status.certificate: HTTPS needs both"},
      {"[game]\nwebsocket_listen = \"nohost\"\n", "test.toml:2: game.websocket_listen: expected HOST:PORT"},
      {"[game]\nwebsocket_listen = 8000\n", "test.toml:2: game.websocket_listen: expected a string \"HOST:PORT\", or \"\""},
      {"[game]\nwebsocket_listen = \"h:1\"\nwebsocket_private_key_file = \"k.pem\"\n",
       "test.toml:3: game.websocket_private_key_file: wss needs both"},
      {"[status]\nweb_root = 1\n", "test.toml:2: status.web_root: expected a path string"},
      {"[status]\nlink_hosts = \"a.example\"\n", "test.toml:2: status.link_hosts: expected an array of host names"},
      {"[status]\nlink_hosts = [\"ws://a.example\"]\n", "test.toml:2: status.link_hosts: every entry must be a host"},
      {"[status]\nlink_hosts = [\"a\\\"b\"]\n", "test.toml:2: status.link_hosts: every entry must be a host"},
      {"[world]\npopulation = [1, 2]\n", "test.toml:2: world.population: expected an integer or an array of 9"},
      {"[world]\npopulation = 0\n", "test.toml:2: world.population: expected a population from 1"},
      {"[game]\nmax_nickname_bytes = 255\nmax_chat_bytes = 1400\n", "test.toml:3: game.max_chat_bytes: at most 1170"},
      {"[game]\ninformation = \"\\u00e9\"\nx = 1\n", "test.toml:3: game.x: unknown setting"},
      {"max_players = 3\n", "test.toml:1: max_players: expected a [table]"},
      {"[game\nmax_players = 3\n", "test.toml:1:"},
  };
  for (const auto& c : cases) {
    ServerConfig config;
    // No case writes 77, so finding it again after the failed load shows that the refused text did
    // not reach this field.
    config.admission.max_players = 77;
    std::string error;
    EXPECT_FALSE(load_config_text(c.text, "test.toml", "/base", config, &error)) << c.text;
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test; a match further in gives npos and fails.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
    EXPECT_EQ(config.admission.max_players, 77u) << "config changed on error: " << c.text;
  }
}

// The scalar numbers in the text all differ, so a value stored in the wrong field shows up as a
// mismatch. Paths come in both kinds, relative and absolute, because they are treated differently.
TEST(ConfigFile, ReadsEverySection) {
  const char* text = R"(
[game]
listen = "[::1]:7100"
websocket_listen = "0.0.0.0:7443"
websocket_certificate_file = "tls/ws-cert.pem"
websocket_private_key_file = "/etc/ws-key.pem"
min_version = 12
max_players = 5
max_nickname_bytes = 16
idle_timeout_seconds = 9
max_rejected_messages = 4
max_chat_bytes = 100
information = "Hello"

[status]
listen = "0.0.0.0:8443"
maintenance = true
public_host = "game.example"
public_port = 7001
certificate = "tls/cert.pem"
private_key = "/etc/key.pem"
web_root = "web-root"
link_hosts = ["game.example", "::1"]

[world]
population = [1, 2, 3, 4, 5, 6, 7, 8, 9]
chat_lines = 20
kills_per_second = 30
report_window_seconds = 10
ranking_rows = 50

[storage]
data_dir = "state"
flush_interval_ms = 500
)";
  ServerConfig c;
  std::string error;
  ASSERT_TRUE(load_config_text(text, "test.toml", "/base", c, &error)) << error;
  EXPECT_EQ(c.game_listen.host, "::1");
  EXPECT_EQ(c.game_listen.port, 7100);
  // This has to be an ASSERT: the next line dereferences the optional, which must not happen when
  // it is empty.
  ASSERT_TRUE(c.websocket.listen);
  EXPECT_EQ(to_string(*c.websocket.listen), "0.0.0.0:7443");
  // The base directory given to the loader is put in front of a relative path, so tls/ws-cert.pem
  // becomes /base/tls/ws-cert.pem. An absolute path, like the key's on the next line, is kept as
  // written.
  EXPECT_EQ(c.websocket.certificate_file, std::filesystem::path("/base/tls/ws-cert.pem"));
  EXPECT_EQ(c.websocket.private_key_file, std::filesystem::path("/etc/ws-key.pem"));
  EXPECT_TRUE(c.websocket.tls());
  EXPECT_EQ(c.status.web_root, std::filesystem::path("/base/web-root"));
  EXPECT_EQ(c.status.link_hosts, (std::vector<std::string>{"game.example", "::1"}));
  EXPECT_EQ(c.admission.min_version, 12);
  EXPECT_EQ(c.admission.max_players, 5u);
  EXPECT_EQ(c.admission.max_nickname_bytes, 16u);
  EXPECT_EQ(c.link.idle_timeout, std::chrono::seconds(9));
  EXPECT_EQ(c.link.max_rejected_messages, 4u);
  EXPECT_EQ(c.link.max_chat_bytes, 100u);
  EXPECT_EQ(c.information, "Hello");
  EXPECT_EQ(to_string(c.status.listen), "0.0.0.0:8443");
  EXPECT_TRUE(c.status.maintenance);
  EXPECT_EQ(c.status.public_host, "game.example");
  EXPECT_EQ(c.status.public_port, 7001);
  EXPECT_EQ(c.status.certificate_file, std::filesystem::path("/base/tls/cert.pem"));  // relative to the file
  EXPECT_EQ(c.status.private_key_file, std::filesystem::path("/etc/key.pem"));
  EXPECT_TRUE(c.status.tls());
  // An array gives one population per lap, nine in all, and the order in the file is the order in
  // the vector.
  EXPECT_EQ(c.world.lap_population, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(c.world.chat_lines, 20u);
  EXPECT_EQ(c.world.kills_per_second, 30u);
  EXPECT_EQ(c.world.report_window_seconds, 10u);
  EXPECT_EQ(c.world.ranking_rows, 50u);
  EXPECT_EQ(c.data_dir, std::filesystem::path("/base/state"));
  EXPECT_EQ(c.flush_interval, std::chrono::milliseconds(500));
}

// A single number stands for all nine laps. The load also passes no error string, which is allowed
// here since it succeeds.
TEST(ConfigFile, OnePopulationForEveryLap) {
  ServerConfig c;
  ASSERT_TRUE(load_config_text("[world]\npopulation = 5000\n", "t", "/", c, nullptr));
  // The parentheses matter: they build nine elements of 5000, where braces would build the two
  // elements 9 and 5000.
  EXPECT_EQ(c.world.lap_population, std::vector<std::uint64_t>(9, 5000));
}

TEST(ConfigFile, MissingFileIsNamed) {
  test::TempDir dir;
  ServerConfig c;
  std::string error;
  EXPECT_FALSE(load_config_file(dir.path() / "none.toml", c, &error));
  // The file name may stand anywhere in this message, unlike in the messages for bad values, which
  // must start with it.
  EXPECT_NE(error.find("none.toml"), std::string::npos);

  const auto file = dir.path() / "server.toml";
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before the loader opens it.
  std::ofstream(file) << "[storage]\ndata_dir = \"d\"\n";
  ASSERT_TRUE(load_config_file(file, c, &error)) << error;
  // The relative "d" is joined to the directory that holds server.toml, not to the working
  // directory of the test.
  EXPECT_EQ(c.data_dir, dir.path() / "d");
}

// The example an operator starts from loads as it is and says the defaults.
TEST(ConfigFile, ExampleFileHoldsTheDefaults) {
  // The macro has to name the root of the source tree, since the example is looked up below it.
  const std::filesystem::path example = std::filesystem::path(POROMINA_SOURCE_DIR) / "examples" / "server.toml";
  ServerConfig c;
  std::string error;
  ASSERT_TRUE(load_config_file(example, c, &error)) << error;
  // A default-constructed config is the reference for most checks here. Changing a default in the
  // code without changing examples/server.toml, or the other way round, makes this test fail, so
  // the two must be edited together.
  const ServerConfig d;
  EXPECT_EQ(to_string(c.game_listen), to_string(d.game_listen));
  EXPECT_EQ(to_string(c.status.listen), to_string(d.status.listen));
  EXPECT_EQ(c.admission.min_version, d.admission.min_version);
  EXPECT_EQ(c.admission.max_players, d.admission.max_players);
  EXPECT_EQ(c.admission.max_nickname_bytes, d.admission.max_nickname_bytes);
  EXPECT_EQ(c.link.hello_timeout, d.link.hello_timeout);
  EXPECT_EQ(c.link.idle_timeout, d.link.idle_timeout);
  EXPECT_EQ(c.link.max_rejected_messages, d.link.max_rejected_messages);
  EXPECT_EQ(c.link.max_chat_bytes, d.link.max_chat_bytes);
  EXPECT_EQ(c.information, d.information);
  EXPECT_EQ(c.status.maintenance, d.status.maintenance);
  EXPECT_EQ(c.status.public_port, d.status.public_port);
  // TLS and the WebSocket listener are checked to be off outright rather than compared with the
  // defaults, so turning either on in both places would still fail.
  EXPECT_FALSE(c.status.tls());
  EXPECT_FALSE(c.websocket.listen);
  EXPECT_FALSE(c.websocket.tls());
  EXPECT_EQ(c.status.web_root, d.status.web_root);
  EXPECT_EQ(c.world.lap_population, d.world.lap_population);
  EXPECT_EQ(c.world.chat_lines, d.world.chat_lines);
  EXPECT_EQ(c.world.kills_per_second, d.world.kills_per_second);
  EXPECT_EQ(c.world.report_window_seconds, d.world.report_window_seconds);
  EXPECT_EQ(c.world.ranking_rows, d.world.ranking_rows);
  // The data directory cannot be compared with the default as it stands, because loading joins it
  // to the example's own directory.
  EXPECT_EQ(c.data_dir, example.parent_path() / "data");
  EXPECT_EQ(c.flush_interval, d.flush_interval);
  EXPECT_EQ(c.log_level, d.log_level);
}

TEST(ConfigFile, LogLevel) {
  const struct {
    const char* text;
    // Empty means that the text must be refused; otherwise this is the level the config must end
    // up with.
    std::optional<LogLevel> level;
  } cases[] = {
      {"[log]\nlevel = \"error\"\n", LogLevel::error},
      {"[log]\nlevel = \"warning\"\n", LogLevel::warning},
      {"[log]\nlevel = \"info\"\n", LogLevel::info},
      {"[log]\nlevel = \"debug\"\n", std::nullopt},
      {"[log]\nlevel = 2\n", std::nullopt},
  };
  for (const auto& c : cases) {
    ServerConfig config;
    std::string error;
    const bool ok = load_config_text(c.text, "test.toml", ".", config, &error);
    EXPECT_EQ(ok, c.level.has_value()) << c.text;
    if (c.level) {
      EXPECT_EQ(config.log_level, *c.level) << c.text;
    } else {
      // The whole message is compared, not just its start: an unknown name such as "debug" and a
      // value of the wrong type such as 2 must give the same words.
      EXPECT_EQ(error, "test.toml:2: log.level: expected \"error\", \"warning\" or \"info\"");
    }
  }
}

}  // namespace
}  // namespace poromina::server

namespace poromina::server {
namespace {

// The table a key stands in does not decide which part of the config receives it. The new-player
// limits come from [game] and the per-address kill limit from [world], yet all of them land in
// addresses, while the chat rates and the prefecture and country bounds from [game] land in
// requests.
TEST(ConfigFile, ReadsTheLimitsAgainstAbuse) {
  const char* text = R"(
[game]
max_unwelcomed_connections = 40
max_prefecture = 50
max_country = 25
chat_lines_per_minute = 6
chat_burst = 2
new_players_per_address_per_minute = 3
new_players_per_address_burst = 30

[status]
workers = 32
connections_per_address = 4
max_connections = 100
request_timeout_seconds = 7

[world]
kills_per_second_per_address = 900
)";
  ServerConfig c;
  std::string error;
  ASSERT_TRUE(load_config_text(text, "test.toml", "/base", c, &error)) << error;
  EXPECT_EQ(c.admission.max_unwelcomed_connections, 40u);
  EXPECT_EQ(c.requests.max_prefecture, 50);
  EXPECT_EQ(c.requests.max_country, 25);
  // The per-minute rates are compared as floating-point values, while the bursts beside them are
  // whole counts.
  EXPECT_EQ(c.requests.chat_lines_per_minute, 6.0);
  EXPECT_EQ(c.requests.chat_burst, 2u);
  EXPECT_EQ(c.addresses.new_players_per_minute, 3.0);
  EXPECT_EQ(c.addresses.new_players_burst, 30u);
  // This is a separate setting from kills_per_second in the same table, which lands in the world
  // rules instead.
  EXPECT_EQ(c.addresses.kills_per_second, 900u);
  EXPECT_EQ(c.status.workers, 32u);
  EXPECT_EQ(c.status.connections_per_address, 4u);
  EXPECT_EQ(c.status.max_connections, 100u);
  EXPECT_EQ(c.status.request_timeout, std::chrono::seconds(7));

  // Bounds that would switch a limit off by accident are refused, with the line.
  const struct {
    // The loads below use "t" as the name, so the expected messages start with t:2, the line after
    // the table header. The last one stops before the range, which leaves its bounds unchecked.
    const char* text;
    const char* message;
  } bad[] = {
      {"[game]\nmax_prefecture = 0\n", "t:2: game.max_prefecture: expected an integer from 1 to 32767, got 0"},
      {"[status]\nworkers = 0\n", "t:2: status.workers: expected an integer from 1 to 1024, got 0"},
      {"[status]\nconnections_per_address = -1\n", "t:2: status.connections_per_address: expected an integer"},
  };
  for (const auto& b : bad) {
    ServerConfig d;
    // The error string is shared by all the loads in this test. A refusal that left it untouched
    // would still fail the next check, because the previous text names another key.
    EXPECT_FALSE(load_config_text(b.text, "t", "/", d, &error));
    EXPECT_EQ(error.rfind(b.message, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace poromina::server
