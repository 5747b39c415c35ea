// The server over real loopback sockets: admission, frame abuse, broadcast,
// timeouts and restarts. The request/answer details are in the unit tests.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "server/EmbeddedServer.h"
#include "server/LittleEndian.h"
#include "tests/server/LoopbackServerFixture.h"
#include "tests/server/TestClient.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using test::guid;
using test::hex;
using test::TestClient;
using test::to_hex;
using Kind = TestClient::Kind;

using test::describe;

class ServerSocketTest : public test::LoopbackServerFixture {
 protected:
  // Small limits let a test reach them in a few steps: the fourth player finds the server full,
  // and the third rejected message closes a connection. Laps of 1000 kills make the population
  // easy to check after a few kills.
  ServerConfig base_config() {
    ServerConfig c;
    c.data_dir = dir_.path() / "data";
    c.admission.max_players = 3;
    c.link.max_rejected_messages = 3;
    c.world.lap_population.assign(kLapCount, 1000);
    c.world.kills_per_second = 10000;  // credit builds within milliseconds
    c.link.close_linger = 200ms;
    return c;
  }





  // Asks for the number of players online (code 109, answered by 106). Messages of one connection
  // are handled in order, so an answer also proves that everything sent before it has been dealt
  // with. No answer gives 0, which cannot pass for a real count because the asker is online
  // itself.
  std::uint32_t login_count(TestClient& c) {
    c.data(hex("6d00"));
    const auto reply = c.next_data(106);
    return reply ? ByteReader(*reply).u32(2).value_or(0) : 0;
  }

};

TEST_F(ServerSocketTest, RejectedHellos) {
  struct Case {
    const char* name;
    std::int32_t version;
    std::string guid;
    std::string nickname;
    const char* frames;  // what the server sends before closing
  };
  // Frames are written as kind:payload. An old version gets a 02 frame with the reason and then a
  // plain BYE (07:00); a malformed guid gets just the BYE with its own reason, 02.
  const Case cases[] = {
      {"old version: update required", 10, guid(1), "ok", "02:01 07:00"},
      {"upper-case guid", 11, "ABCDEF01-0000-4000-8000-000000000001", "ok", "07:02"},
      {"short guid", 11, "abcdef01-0000-4000-8000-00000000001", "ok", "07:02"},
  };
  start(base_config());
  for (const auto& c : cases) {
    auto conn = client();
    conn->hello(c.version, c.guid, c.nickname);
    const auto frames = conn->until_closed();
    ASSERT_TRUE(frames) << c.name << ": not closed";
    EXPECT_EQ(describe(*frames), c.frames) << c.name;
  }
  // A HELLO cut short is no HELLO.
  auto cut = client();
  // Version 11, then a guid length of 0x24 = 36 with just two bytes behind it: the stated length
  // runs past the end of the frame.
  cut->send(Kind::Hello, hex("0b000000 24 6162"));
  const auto frames = cut->until_closed();
  ASSERT_TRUE(frames);
  EXPECT_EQ(describe(*frames), "07:02");
  EXPECT_TRUE(logged({"malformed HELLO"}));
}

// The name is refused, not the player: a client that stored such a name
// would otherwise never get in again.
TEST_F(ServerSocketTest, RefusedNicknamesAreCleanedAndLetIn) {
  const std::string nicknames[] = {"Ta\tro", "bad\xFF", std::string(33, 'n')};
  start(base_config());
  int n = 0;
  for (const std::string& nickname : nicknames) {
    // The client lives for one turn of the loop and is gone before the next one joins, so each
    // count is 1.
    auto conn = client();
    EXPECT_TRUE(conn->join(guid(++n), nickname)) << n;
    EXPECT_EQ(login_count(*conn), 1u) << n;
  }
  EXPECT_TRUE(logged({"nickname kept cleaned", "control characters"}));
  EXPECT_TRUE(logged({"nickname kept cleaned", "not valid UTF-8"}));
  EXPECT_TRUE(logged({"nickname kept cleaned", "33 bytes"}));
}

TEST_F(ServerSocketTest, FullServerAndSecondLoginOfAGuid) {
  start(base_config());  // 3 players at most
  auto one = player(1);
  auto two = player(2);
  auto three = player(3);
  auto fourth = client();
  fourth->hello(11, guid(4), "four");
  const auto refused = fourth->until_closed();
  ASSERT_TRUE(refused);
  EXPECT_EQ(describe(*refused), "02:02 07:00");

  // The same guid again takes over its own slot, even when full.
  auto again = client();
  // The login takes the place of the old connection instead of asking for a fourth one. The old
  // connection is told with BYE 3, and the count below stays at 3.
  ASSERT_TRUE(again->join(guid(1), "one again"));
  const auto replaced = one->until_closed();
  ASSERT_TRUE(replaced);
  EXPECT_EQ(describe(*replaced), "07:03");
  EXPECT_EQ(login_count(*again), 3u);
}

TEST_F(ServerSocketTest, PingIsAnsweredWithItsNonce) {
  start(base_config());
  auto c = client();
  // PING needs no login, unlike DATA, which closes the connection when it comes before WELCOME.
  c->send(Kind::Ping, hex("0102030405060708"));  // before HELLO too
  const auto pong = c->next();
  ASSERT_TRUE(pong);
  EXPECT_EQ(describe({*pong}), "04:0102030405060708");
}

TEST_F(ServerSocketTest, MalformedMessagesAreDroppedCountedAndRepeatedAbuseCloses) {
  // The length 0x05aa = 1450 counts the kind byte and 1449 bytes of message. The resize adds the 2
  // bytes of the length field itself. This stays under the frame limit of 1513, so it is a
  // rejected message and not a protocol error.
  std::vector<std::uint8_t> oversized_data = hex("aa05 05");  // len 1450: a 1449-byte message
  oversized_data.resize(2 + 1450, 0x67);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
  };
  const Case cases[] = {
      {"empty DATA", hex("0100 05")},
      {"DATA over 1448 bytes", oversized_data},
      {"ranking request without its type", hex("0300 05 6900")},
      {"negative kill count", hex("0900 05 6800 ffff 0100 0100")},
      {"second HELLO", hex("0100 01")},
      {"NAME that is not UTF-8", hex("0400 06 0100 ff")},
  };
  start(base_config());
  int n = 0;
  for (const auto& c : cases) {
    // A new connection for each case starts its count of rejected messages at zero. Each turn
    // opens exactly one, so n is also the connection number in the log.
    auto conn = player(++n);
    conn->send_raw(c.frame);
    // The first bad message must cost nothing but itself. Waiting for this answer also means the
    // rejection has been handled before the log is searched.
    EXPECT_EQ(login_count(*conn), 1u) << c.name << ": not answered after the bad message";
    EXPECT_TRUE(logged({"conn " + std::to_string(n) + " ", "rejected message (1 of 3)"})) << c.name;
    // Two more make three: closed with BYE 6.
    conn->send_raw(c.frame);
    conn->send_raw(c.frame);
    const auto frames = conn->until_closed();
    ASSERT_TRUE(frames) << c.name << ": not closed";
    EXPECT_EQ(describe(*frames), "07:06") << c.name;
  }
}

TEST_F(ServerSocketTest, UnknownFrameKindsAndCodesAreSkippedNotCounted) {
  start(base_config());
  auto c = player(1);
  // Ten skipped frames in all, well over the limit of 3: if either sort were counted, the
  // connection would be closed before the login count is asked for.
  for (int i = 0; i < 5; ++i) {
    c->send_raw(hex("0300 42 0102"));  // kind 0x42
    c->data(hex("6300"));              // code 99
  }
  EXPECT_EQ(login_count(*c), 1u);
  EXPECT_TRUE(logged({"ignored message: unknown message code 99"}));
  // The answer above came after every skipped frame had been handled.
  EXPECT_FALSE(logged({"rejected message"}, 0ms));
}

TEST_F(ServerSocketTest, ProtocolErrorsClose) {
  struct Case {
    const char* name;
    bool join_first;
    std::vector<std::uint8_t> bytes;
  };
  // These close at once instead of being counted. With a wrong length (ea05 is 1514, one over the
  // limit) there is no telling where the next frame starts. DATA before WELCOME comes from a
  // client that has not been let in.
  const Case cases[] = {
      {"frame length 0", true, hex("0000 05")},
      {"frame length over 1513", true, hex("ea05 05 6700")},
      {"DATA before WELCOME", false, hex("0300 05 6700")},
  };
  start(base_config());
  int n = 0;
  for (const auto& c : cases) {
    auto conn = c.join_first ? player(++n) : client();
    conn->send_raw(c.bytes);
    const auto frames = conn->until_closed();
    ASSERT_TRUE(frames) << c.name;
    EXPECT_EQ(describe(*frames), "07:01") << c.name;
  }
}

TEST_F(ServerSocketTest, ChatReachesEveryPlayerAndStaysInHistory) {
  start(base_config());
  auto alice = player(1);
  auto bob = player(2);  // asks for nothing: the line comes by itself
  alice->data(hex("6c00 0200 6869"));
  for (TestClient* c : {alice.get(), bob.get()}) {
    const auto line = c->next_data(105);
    ASSERT_TRUE(line);
    // Layout of the line: code at 0, name length at 2, name at 4, rank at 11, text length at 15,
    // text at 17, stamp length at 19. The offsets after the name hold for a name of 7 bytes.
    const ByteReader r(*line);
    EXPECT_EQ(r.text(4, 7), "player1");
    EXPECT_EQ(r.u32(11), 1u);  // rank
    EXPECT_EQ(r.text(17, 2), "hi");
    EXPECT_EQ(r.u16(19), 11);  // "MM/dd HH:mm"
  }
  auto carol = player(3);
  // Carol joined after the line was sent, so she has to ask for the history; it comes as the same
  // message 105 as live chat.
  carol->data(hex("6e00"));
  const auto history = carol->next_data(105);
  ASSERT_TRUE(history);
  EXPECT_EQ(ByteReader(*history).text(17, 2), "hi");
}

TEST_F(ServerSocketTest, NameFrameRenamesThePlayer) {
  start(base_config());
  auto c = player(1);
  c->send(Kind::Name, linkwell::wire::encode_name("renamed"));
  // Sent on the same connection after the NAME frame, so the ranking is made with the new name.
  // The name starts at 16: 14 bytes of head and 2 of name length.
  c->data(hex("6900 0100"));
  const auto ranking = c->next_data(102);
  ASSERT_TRUE(ranking);
  EXPECT_EQ(ByteReader(*ranking).text(16, 7), "renamed");
}

TEST_F(ServerSocketTest, SilentClientsAreDropped) {
  ServerConfig config = base_config();
  // One limit for each client: no_hello runs into the first, idle, which has joined, into the
  // second. Both run at the same time, and the 4 s wait below leaves room for a slow machine.
  config.link.hello_timeout = 1s;
  config.link.idle_timeout = 1s;
  start(config);
  auto no_hello = client();
  auto idle = player(1);
  for (TestClient* c : {no_hello.get(), idle.get()}) {
    const auto frames = c->until_closed(4s);
    ASSERT_TRUE(frames);
    EXPECT_EQ(describe(*frames), "07:05");
  }
}

TEST_F(ServerSocketTest, StopSaysByeAndStateSurvivesARestart) {
  start(base_config());
  {
    auto c = player(1);
    // At 10000 kills per second 20 ms earn about 200, far more than the 5 reported.
    std::this_thread::sleep_for(20ms);  // earn credit for the report
    c->data(hex("6800 0500 0d00 0100"));
    c->data(hex("6c00 0200 6869"));
    // The chat went out after the kill report, so its echo shows that the report has been handled
    // as well. Stopping earlier would leave open whether the five kills were in.
    ASSERT_TRUE(c->next_data(105));  // both handled
    server_->stop();
    const auto frames = c->until_closed();
    ASSERT_TRUE(frames);
    EXPECT_EQ(describe(*frames), "07:04");
  }
  // The store lets one server at a time use its file, so the old server must be gone before the
  // next start.
  server_.reset();
  // The guid is all it takes to play as someone: it is not kept as such.
  for (const auto& file : std::filesystem::directory_iterator(dir_.path() / "data")) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(guid(1)), std::string::npos) << file.path();
  }
  start(base_config());
  auto c = player(1);
  c->data(hex("6700"));
  const auto population = c->next_data(101);
  ASSERT_TRUE(population);
  // e303 is 995: the lap of 1000 less the five kills from before the restart. The 5 after it is
  // the player's own total.
  EXPECT_EQ(to_hex(*population), to_hex(hex("6500 e303000000000000 05000000 01000000 0100")));
  c->data(hex("6e00"));
  const auto history = c->next_data(105);
  ASSERT_TRUE(history);
  EXPECT_EQ(ByteReader(*history).text(17, 2), "hi");
  c->data(hex("6a00 0100"));
  const auto prefectures = c->next_data(103);
  ASSERT_TRUE(prefectures);
  // Own rank 1 with 5 points, then one row: prefecture 13 (0d00) with 5 points.
  EXPECT_EQ(to_hex(*prefectures), to_hex(hex("6700 0100 05000000 0100 0d00 05000000")));
}

// What a crash would leave: the store as the last batch wrote it, with no
// stop to flush it.
std::string stored_player(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT total, prefecture, country FROM players", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      out = std::to_string(sqlite3_column_int64(q, 0)) + " " + std::to_string(sqlite3_column_int(q, 1)) + " " +
            std::to_string(sqlite3_column_int(q, 2));
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return out;
}

TEST_F(ServerSocketTest, ReportsReachTheStoreWithinAFlushIntervalWithoutAStop) {
  ServerConfig config = base_config();
  config.flush_interval = 50ms;
  start(config);
  auto c = player(1);
  std::this_thread::sleep_for(20ms);  // earn credit for the report
  c->data(hex("6800 0500 0d00 0100"));
  const auto file = dir_.path() / "data" / "world.sqlite3";
  std::string stored;
  // Polls for up to about 3 s (300 times 10 ms) and ends as soon as the row matches, since the
  // moment of the flush is not known exactly.
  for (int i = 0; i < 300 && stored != "5 13 1"; ++i) {
    std::this_thread::sleep_for(10ms);
    stored = stored_player(file);
  }
  EXPECT_EQ(stored, "5 13 1");
}

TEST_F(ServerSocketTest, WhatAPlayerSentBeforeSeeingTheStopStillCounts) {
  ServerConfig config = base_config();
  config.link.close_linger = 5s;  // ends early: the player hangs up
  start(config);
  auto c = player(1);
  std::this_thread::sleep_for(20ms);  // earn credit for the report
  // stop() waits for the player to hang up or the linger time to run out, so it needs a thread of
  // its own while this one reads the BYE and sends the last messages.
  std::thread stopper([this] { server_->stop(); });
  const auto bye = c->next();
  ASSERT_TRUE(bye);
  EXPECT_EQ(describe({*bye}), "07:04");
  // On their way when the BYE came: a kill report and the area settings.
  c->data(hex("6800 0500 0d00 0100"));
  c->data(hex("6600 0200"));
  // Hanging up lets stop() return. Joining the thread first would sit out the whole 5 s.
  c.reset();
  stopper.join();
  server_.reset();

  start(base_config());
  auto again = player(1);
  again->data(hex("6700"));
  const auto population = again->next_data(101);
  ASSERT_TRUE(population);
  EXPECT_EQ(ByteReader(*population).u32(10), 5u);
  again->data(hex("6b00 0100"));
  const auto countries = again->next_data(104);
  ASSERT_TRUE(countries);
  // Own rank 2 with 0 points, then two rows: country 1 with the 5 kills and country 2 with none.
  // The change to country 2 came after the report, so the kills stay where they were reported, and
  // the chosen country is listed even without points.
  EXPECT_EQ(to_hex(*countries), to_hex(hex("6800 0200 00000000 0200 0100 05000000 0200 00000000")));
}

TEST_F(ServerSocketTest, UnusableDataFolderStopsTheStart) {
  ServerConfig config = base_config();
  config.data_dir = dir_.path() / "a-file";
  // The temporary stream closes at the end of this statement, so a plain file stands where the
  // folder should be before the start is tried.
  std::ofstream(config.data_dir) << "not a folder";
  std::string error;
  EXPECT_FALSE(EmbeddedServer::start(config, &error, [](std::string_view) {}));
  EXPECT_NE(error.find("a-file"), std::string::npos) << error;
}

}  // namespace
}  // namespace poromina::server
