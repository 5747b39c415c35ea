// The headless client against the game server over loopback: a new player
// answers the first-run questions, the link authenticates, the client sends
// its prefecture and country and loads the game scene, and the server has
// stored them. Once against poromina-server run as its own process, once
// against the server the client embeds when no status URL is set. (The
// client's side of the embedded run, message by message, is checked in
// tests/startscene/HeadlessFlowTest.cpp.)

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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
using testing::TempFolder;

constexpr int kAuthenticationCompletion = 100;

// "name prefecture country" of every stored player, one per line.
std::string stored_players(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, prefecture, country FROM players ORDER BY id", -1, &q, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(q) == SQLITE_ROW) {
        out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) + " " +
               std::to_string(sqlite3_column_int(q, 1)) + " " + std::to_string(sqlite3_column_int(q, 2)) + "\n";
      }
    }
    sqlite3_finalize(q);
  } else {
    out = std::string("cannot open: ") + sqlite3_errmsg(db);
  }
  sqlite3_close(db);
  return out;
}

// Whether the link reported AUTHENTICATION_COMPLETION, and where it connected.
struct LinkSeen {
  bool authenticated = false;
  bool game_scene = false;
  json start_args;
};

LinkSeen link_seen(const std::vector<json>& trace) {
  LinkSeen seen;
  for (const json& e : trace) {
    if (e.is_discarded()) continue;
    if (e["event"] == "native" && e["call"] == "network_start") seen.start_args = e["args"];
    if (e["event"] == "native" && e["call"] == "network_info" && e.value("result", 0) == kAuthenticationCompletion) {
      seen.authenticated = true;
    }
    if (e["event"] == "scene" && e["name"] == "gamescene") seen.game_scene = true;
  }
  return seen;
}

struct Case {
  const char* name;
  bool own_process;  // else the client's embedded default
  std::string answers;
  std::string stored;
};

TEST(ClientAgainstServer, NewPlayerIsStoredWithPrefectureAndCountry) {
  const Case cases[] = {
      {"poromina-server process, Japan, Osaka", true,
       "type inputfield1 Taro\nclick button1\nselect dropdown2 1\nclick button2\nselect dropdown3 28\nclick button3\n",
       "Taro 28 1\n"},
      {"embedded default, Brazil", false, "type inputfield1 Hana\nclick button1\nselect dropdown2 12\nclick button2\n",
       "Hana 48 12\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("e2e-client");
    ASSERT_FALSE(folder.path().empty());
    std::unique_ptr<ServerProcess> server;
    if (c.own_process) {
      server = std::make_unique<ServerProcess>(folder.path(), folder.path() / "world");
      ASSERT_FALSE(server->status_url().empty()) << server->error();
    }
    // Half a second in the game scene before quitting: the app stops its
    // embedded server right after the link, and the link gives up what it has
    // not written yet when the server's BYE comes first.
    const ClientRun run = run_client(folder.path(), c.answers + "wait-scene gamescene 30\nwait 0.5\n",
                                     server ? server->status_url() : "");
    ASSERT_EQ(run.status, 0) << run.err;

    const LinkSeen seen = link_seen(run.trace);
    EXPECT_TRUE(seen.authenticated);
    EXPECT_TRUE(seen.game_scene);
    ASSERT_TRUE(seen.start_args.is_array() && seen.start_args.size() == 3) << seen.start_args;
    EXPECT_EQ(seen.start_args[1], "127.0.0.1");

    fs::path world_file = folder.path() / "client" / "server" / "world.sqlite3";
    if (server) {
      // The status file named the server's own game port.
      const auto port = wait_for_line(folder.path() / "server.log", "game: listening on 127.0.0.1:", 0ms);
      ASSERT_TRUE(port);
      EXPECT_EQ(seen.start_args[2], *port);
      EXPECT_NE(server->log().find("welcome, version 11"), std::string::npos) << server->log();
      // The stop flushes what the last batch had not written yet.
      ASSERT_EQ(server->stop(SIGTERM), 0) << server->log();
      world_file = folder.path() / "world" / "world.sqlite3";
    }
    EXPECT_EQ(stored_players(world_file), c.stored);
  }
}

// Stores one plain preference the way support would, with the prefs tool.
bool store_pref(const fs::path& folder, const std::string& key, const std::string& value, const char* type) {
  std::string error;
  auto child = ChildProcess::spawn({POROMINA_PREFS_EXE, "--data-dir", (folder / "client").string(), "set", key, value,
                                    "--type", type},
                                   folder / "prefs.out", folder / "prefs.err", &error);
  return child && child->wait_for(10s) == 0;
}

// A tab in the nickname once locked a player out: the server refused the
// HELLO and the client never asks for the name again. Now the field does not
// take the tab, and a player who stored one before is let in under a cleaned
// name.
TEST(ClientAgainstServer, NicknameWithAControlCharacterLocksNoOneOut) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::string stored_name;  // empty: a new player types the answers
    std::string answers;
    std::string stored;
  } cases[] = {
      {"typed", "", "type inputfield1 Ta\tro\nclick button1\nselect dropdown2 6\nclick button2\n", "Taro 48 6\n"},
      {"stored by an older client", "Ta\tro", "", "Ta" + fffd + "ro 48 6\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("e2e-nickname");
    ASSERT_FALSE(folder.path().empty());
    if (!c.stored_name.empty()) {
      ASSERT_TRUE(store_pref(folder.path(), "name", c.stored_name, "string"));
      ASSERT_TRUE(store_pref(folder.path(), "country", "6", "int"));
      ASSERT_TRUE(store_pref(folder.path(), "prefecture", "48", "int"));
    }
    ServerProcess server(folder.path(), folder.path() / "world");
    ASSERT_FALSE(server.status_url().empty()) << server.error();
    const ClientRun run = run_client(folder.path(), c.answers + "wait-scene gamescene 30\nwait 0.5\n",
                                     server.status_url());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(link_seen(run.trace).game_scene);
    ASSERT_EQ(server.stop(SIGTERM), 0) << server.log();
    EXPECT_EQ(server.log().find("bad HELLO"), std::string::npos) << server.log();
    EXPECT_EQ(server.log().find("nickname kept cleaned") != std::string::npos, !c.stored_name.empty())
        << server.log();
    EXPECT_EQ(stored_players(folder.path() / "world" / "world.sqlite3"), c.stored);
  }
}

}  // namespace
}  // namespace poromina::e2e
