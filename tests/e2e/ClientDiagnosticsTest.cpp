// What the headless client tells whoever runs it, against poromina-server
// run as its own process: a stop signal ends the run as `quit` does, and a
// failure prints its reason on stderr while the trace stays short.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ClientProcess.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/support/ClientRun.h"
#include "tests/support/TempFolder.h"

namespace poromina::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::read_trace;
using testing::TempFolder;

// Turns a failed spawn into nullptr with the reason in `error`, so a test can assert on the
// pointer alone; on success `error` is left as it was.
std::unique_ptr<ClientProcess> start_client(const fs::path& folder, const std::string& script,
                                            const std::string& status_url, std::string* error) {
  auto client = std::make_unique<ClientProcess>(folder, script, status_url);
  if (client->started()) return client;
  *error = client->error();
  return nullptr;
}

// The discarded check has to come first: such a value stands for text that did not parse, and
// indexing it would throw. `call` is looked up only once the event is known to be native.
bool is_native(const json& e, const char* call) {
  return !e.is_discarded() && e["event"] == "native" && e["call"] == call;
}

// Only negative results count; an event without a result reads as 0 and is passed over.
std::size_t count_recv_failures(const std::vector<json>& trace) {
  std::size_t n = 0;
  for (const json& e : trace) n += is_native(e, "network_recv") && e.value("result", 0) < 0 ? 1 : 0;
  return n;
}

// Read-only, so that looking for a player cannot create an empty world. A file that does not open
// or a query that does not prepare gives false, the same answer as a missing player. The close
// runs on both paths because SQLite can hand back a handle even when opening fails.
bool has_player(const fs::path& world_file, const std::string& name) {
  sqlite3* db = nullptr;
  bool found = false;
  if (sqlite3_open_v2(world_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM players WHERE name = ?1", -1, &q, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      found = sqlite3_step(q) == SQLITE_ROW;
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return found;
}

// The first run answers the questions; the signal comes while the game is
// on, with the script far from done. The run ends as quit does: the link says
// BYE, and the embedded server saves.
TEST(ClientDiagnostics, StopSignalsEndTheRunAsQuitDoes) {
  const struct {
    const char* name;
    int signal_number;
    bool own_server;
  } cases[] = {
      {"SIGTERM, poromina-server process", SIGTERM, true},
      {"SIGINT, embedded server", SIGINT, false},
  };
  // The closing wait of 120 s is far longer than the 20 s the test allows for the exit, so a run
  // that ends in time was ended by the signal and not by its script.
  const std::string answers =
      "type inputfield1 Sig\nclick button1\nselect dropdown2 6\nclick button2\nwait-scene gamescene 30\nwait 120\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("e2e-signal");
    ASSERT_FALSE(folder.path().empty());
    std::unique_ptr<ServerProcess> server;
    if (c.own_server) {
      server = std::make_unique<ServerProcess>(folder.path(), folder.path() / "world");
      ASSERT_FALSE(server->status_url().empty()) << server->error();
    }
    std::string error;
    auto client = start_client(folder.path(), answers, server ? server->status_url() : "", &error);
    ASSERT_TRUE(client) << error;
    // The client is still writing this file, so it is searched as raw text instead of parsed; the
    // marker must match the trace's spelling exactly, with no space after the colon.
    ASSERT_TRUE(wait_for_line(folder.path() / "trace.jsonl", "\"name\":\"gamescene\"", 30s))
        << read_file(folder.path() / "client.err");
    std::this_thread::sleep_for(300ms);  // the game scene's first requests go out
    client->send_signal(c.signal_number);
    // Status 0 also shows that the client handled the signal itself: dying from it would give 128
    // + 15 = 143 for SIGTERM or 128 + 2 = 130 for SIGINT.
    ASSERT_EQ(client->wait_for(20s), 0) << read_file(folder.path() / "client.err");

    const std::string err = read_file(folder.path() / "client.err");
    EXPECT_NE(err.find(c.signal_number == SIGTERM ? "SIGTERM: run ended" : "SIGINT: run ended"), std::string::npos)
        << err;
    bool stopped_link = false;
    for (const json& e : read_trace(folder.path() / "trace.jsonl")) stopped_link = stopped_link || is_native(e, "network_stop");
    EXPECT_TRUE(stopped_link) << "the quit hooks stop the link";
    if (server) {
      // BYE is awaited before the server gets its own SIGTERM, so that the line comes from the
      // client's quit. The world is read only after the stop, which writes out what the server
      // still held.
      EXPECT_TRUE(wait_for_line(folder.path() / "server.log", "peer said BYE 0", 5s)) << server->log();
      ASSERT_EQ(server->stop(SIGTERM), 0);
      EXPECT_TRUE(has_player(folder.path() / "world" / "world.sqlite3", "Sig"));
    } else {
      // The embedded server ended with the client's process, so its world can be read without
      // another stop.
      EXPECT_TRUE(has_player(folder.path() / "client" / "server" / "world.sqlite3", "Sig"));
    }
  }
}

// A returning player (Taro, Tokyo, Japan) in `data_dir`, stored with the
// prefs tool: the client connects at once.
bool make_returning_player(const fs::path& data_dir, std::string* error) {
  // Only the first entry spells out std::tuple; the braced ones take its type. The values are text
  // here, and the third element tells the tool how to store them.
  for (const auto& [key, value, type] :
       {std::tuple{"name", "Taro", "string"}, {"country", "1", "int"}, {"prefecture", "13", "int"}}) {
    // The tool's output goes beside `data_dir`, so the parent folder must exist before the call.
    auto prefs = ChildProcess::spawn({POROMINA_PREFS_EXE, "--data-dir", data_dir.string(), "set", key, value, "--type", type},
                                     data_dir.parent_path() / "prefs.out", data_dir.parent_path() / "prefs.err", error);
    // Each run is awaited before the next starts, so two never work on the same store at once, and
    // the first failure ends the loop.
    if (!prefs || prefs->wait_for(10s) != 0) return false;
  }
  return true;
}

// Each failure the player sees as a notice panel gets one line with its
// reason on stderr, and a failed link does not fill the trace.
TEST(ClientDiagnostics, FailuresSayWhyOnStderr) {
  const struct {
    const char* name;
    std::string server_config;  // empty: no server at all
    std::string status_url;     // empty: the server's own
    std::string says;
    const char* panel;
    bool slot_taken = false;  // another player is online first
  } cases[] = {
      {"update required", "[game]\nmin_version = 99\n", "", "the server wants a newer client (WELCOME 1)",
       "PanelRequireUpdate(Clone)"},
      {"server full", "[game]\nmax_players = 1\n", "", "the server is full (WELCOME 2)", "PanelServerFull(Clone)",
       true},
      {"link refused", "[status]\npublic_port = 1\n", "", "cannot connect to 127.0.0.1:1", "PanelCannotConnect(Clone)"},
      {"status fetch refused", "", "http://127.0.0.1:1/minformation/mossbank11.txt",
       "cannot fetch http://127.0.0.1:1/minformation/mossbank11.txt?t=", "PanelCannotConnect(Clone)"},
      {"status file missing", "", "{server}/nothing-here.txt", "HTTP 404", "PanelCannotConnect(Clone)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("e2e-failure");
    ASSERT_FALSE(folder.path().empty());
    std::string error;
    ASSERT_TRUE(make_returning_player(folder.path() / "client", &error)) << error;
    std::unique_ptr<ServerProcess> server;
    std::string status_url = c.status_url;
    // A server runs when there is a config for it or when the URL needs its origin. The
    // missing-file case has an empty config and still gets one; only the refused fetch, with a
    // full URL of its own, runs without.
    const bool wants_server = !c.server_config.empty() || status_url.starts_with("{server}");
    if (wants_server) {
      // The temporary stream closes at the end of this statement, so the config is complete on
      // disk before the server starts.
      std::ofstream(folder.path() / "server.toml") << c.server_config;
      server = std::make_unique<ServerProcess>(folder.path(), folder.path() / "world",
                                               std::vector<std::string>{"--config", (folder.path() / "server.toml").string()});
      ASSERT_FALSE(server->status_url().empty()) << server->error();
      if (status_url.empty()) status_url = server->status_url();
      const std::string origin = server->status_url().substr(0, server->status_url().find("/minformation"));
      // The 8 characters of `{server}` give way to the origin, which is the server's status URL
      // cut before `/minformation`: `{server}/nothing-here.txt` becomes the origin plus
      // `/nothing-here.txt`.
      if (status_url.starts_with("{server}")) status_url = origin + status_url.substr(8);
    }
    // Declared after `server`, so it is destroyed first and its client is killed before the server
    // object goes.
    std::unique_ptr<ClientProcess> first_player;
    // With max_players = 1 the two clients would race for the only place, so the second starts
    // once the first has loaded the game scene. The first then stays for 30 s more to keep the
    // place taken.
    if (c.slot_taken) {
      const fs::path first = folder.path() / "first";
      fs::create_directories(first);
      ASSERT_TRUE(make_returning_player(first / "client", &error)) << error;
      first_player = start_client(first, "wait-scene gamescene 30\nwait 30\n", status_url, &error);
      ASSERT_TRUE(first_player) << error;
      ASSERT_TRUE(wait_for_line(first / "trace.jsonl", "\"name\":\"gamescene\"", 30s)) << read_file(first / "client.err");
    }
    auto client = start_client(folder.path(), "wait 3\n", status_url, &error);
    ASSERT_TRUE(client) << error;
    // A failed link or fetch is still a run that ends with 0: the script only waits 3 s, and the
    // failure shows in stderr and the trace.
    ASSERT_EQ(client->wait_for(30s), 0) << read_file(folder.path() / "client.err");

    const std::string err = read_file(folder.path() / "client.err");
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    const auto trace = read_trace(folder.path() / "trace.jsonl");
    bool panel = false;
    for (const json& e : trace) panel = panel || (!e.is_discarded() && e["event"] == "spawn" && e["name"] == c.panel);
    EXPECT_TRUE(panel) << c.panel;
    // No failure at all passes as well, which covers a case whose trace holds no failed receive.
    EXPECT_LE(count_recv_failures(trace), 1u) << "a failed link is traced once, not every frame";
  }
}

}  // namespace
}  // namespace poromina::e2e
