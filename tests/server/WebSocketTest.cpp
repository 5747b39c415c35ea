// Players on the WebSocket listener, as a browser connects: the same game
// and the same rules as on TCP, frames one to a binary message, TLS when the
// listener has a certificate.

#include <gtest/gtest.h>

#include <fstream>

#include "server/LittleEndian.h"
#include "tests/server/LoopbackServerFixture.h"
#include "tests/server/TestCertificate.h"
#include "tests/server/WebSocketTestClient.h"

namespace poromina::server::test {
namespace {

using namespace std::chrono_literals;
using Kind = TestClient::Kind;

// The texts of the chat lines that arrive until `count` are in.
std::vector<std::string> chat_heard(TestClient& c, std::size_t count) {
  // A wait that ends with no chat line ends the loop too, so the caller gets a shorter list and
  // its comparison fails there, with the lines that did arrive printed.
  std::vector<std::string> heard;
  while (heard.size() < count) {
    const auto line = c.next_data(105);
    if (!line) break;
    // code, name (u16 length first), rank, text (u16 length first), stamp
    const ByteReader reader(*line);
    // The text's place depends on the name's length. For the name "web" (3 bytes) its length field
    // is at 2 + 2 + 3 + 4 = 11 and the text starts at 13. A line too short to hold these fields
    // ends up as "?" or as a wrong text, which no expectation here matches.
    const std::size_t name = reader.u16(2).value_or(0);
    const std::size_t at = 2 + 2 + name + 4;
    heard.push_back(reader.text(at + 2, reader.u16(at).value_or(0)).value_or("?"));
  }
  return heard;
}

class WebSocketTest : public LoopbackServerFixture {
 protected:
  // Returned by value, so a test can change its own copy before start().
  ServerConfig config() {
    ServerConfig c;
    c.data_dir = dir_.path() / "data";
    // Port 0 has the system pick a free port, so tests must ask server_->websocket_port() after
    // start() and can run side by side.
    c.websocket.listen = Endpoint{"127.0.0.1", 0};
    c.link.close_linger = 200ms;
    c.world.kills_per_second = 10000;  // credit builds within milliseconds
    c.requests.chat_lines_per_minute = 0;
    return c;
  }
  // A function that returns a value cannot use ASSERT_, so a refused upgrade is only recorded here
  // and the client is returned all the same. A test that expects a refusal has to construct
  // WebSocketTestClient itself.
  std::unique_ptr<WebSocketTestClient> browser(WebSocketOptions options = {}) {
    auto c = std::make_unique<WebSocketTestClient>(server_->websocket_port(), std::move(options));
    EXPECT_TRUE(c->upgraded()) << "upgrade answered " << c->upgrade_status();
    return c;
  }
  // Asks with code 109 (6d 00, low byte first) and reads the number after the two-byte code of the
  // 106 answer. No answer counts as 0, which fails a test that expects 1.
  static std::uint32_t login_count(TestClient& c) {
    c.data(hex("6d00"));
    const auto reply = c.next_data(106);
    return reply ? ByteReader(*reply).u32(2).value_or(0) : 0;
  }
  // This is the link's own Ping frame, not WebSocket's, so it works for clients of both listeners
  // and before HELLO. The very next frame must be the Pong: anything else still queued for the
  // client would be taken for a closed connection.
  static bool still_open(TestClient& c) {
    c.send(Kind::Ping, linkwell::wire::encode_u64(7));
    const auto f = c.next(2s);
    return f && f->kind == static_cast<std::uint8_t>(Kind::Pong);
  }
};

TEST_F(WebSocketTest, BrowserPlaysBesideTcpPlayers) {
  start(config());
  EXPECT_TRUE(logged({"game: WebSocket (ws) listening on 127.0.0.1:" + std::to_string(server_->websocket_port()),
                      "path /link"}));
  auto web = browser();
  ASSERT_TRUE(web->join(guid(1), "web"));
  EXPECT_TRUE(logged({"conn 1: opened from 127.0.0.1:", " over WebSocket"}));
  // A kill report counts, and the population answer says so.
  web->data(hex("6800 0500 0d00 0100"));
  // Sent on the same connection after the report, so it arrives after it. The 5 expected at offset
  // 10 is the 05 00 that the report carried.
  web->data(hex("6700"));
  const auto population = web->next_data(101);
  ASSERT_TRUE(population);
  EXPECT_EQ(ByteReader(*population).u32(10).value_or(0), 5u) << to_hex(*population);
  EXPECT_EQ(login_count(*web), 1u);

  // A WebSocket ping is answered, though the link does not rely on it.
  web->send_ping("are you there");
  // The pong is noted only while the client reads. This round trip makes it read past the pong,
  // which the server sent before the 106 answer, so last_pong() must be asked after it.
  EXPECT_EQ(login_count(*web), 1u);
  EXPECT_EQ(web->last_pong(), "are you there");

  auto tcp = player(2);
  web->data(chat_message("from the browser"));
  // Waiting here until the first line is out fixes the order in which the browser hears the two.
  EXPECT_EQ(chat_heard(*tcp, 1), std::vector<std::string>{"from the browser"});
  tcp->data(chat_message("from the phone"));
  // A sender hears its own line as well, so the browser has two lines to read, while the TCP
  // player has already taken the first and has one left.
  EXPECT_EQ(chat_heard(*web, 2), (std::vector<std::string>{"from the browser", "from the phone"}));
  EXPECT_EQ(chat_heard(*tcp, 1), std::vector<std::string>{"from the phone"});

  // The same guid from TCP takes the player over, as a second phone would.
  auto again = std::make_unique<TestClient>(server_->game_port());
  ASSERT_TRUE(again->join(guid(1), "web"));
  const auto replaced = web->until_closed();
  ASSERT_TRUE(replaced);
  // Two endings are checked: the link's Bye frame (07) with reason 03 tells the player it was
  // replaced, and the WebSocket itself closes with 1000, the normal code, since no protocol rule
  // was broken.
  EXPECT_EQ(describe(*replaced), "07:03");
  EXPECT_EQ(web->close_code(), 1000);
}

TEST_F(WebSocketTest, MessagesThatAreNotOneFrameCloseWithBye1) {
  struct Case {
    const char* name;
    std::function<void(WebSocketTestClient&)> send;
  };
  // The well-formed frame used here is 09 00 03 and eight bytes: the length 9 counts the kind byte
  // and the payload, but not itself. Twice that makes a 22-byte message holding two frames; the
  // half frame also announces 9 but has only 5 bytes after the length.
  const Case cases[] = {
      {"a text message", [](WebSocketTestClient& c) { c.send_text("hello"); }},
      {"two frames in one message", [](WebSocketTestClient& c) { c.send_binary(hex("0900 03 0102030405060708 0900 03 0102030405060708")); }},
      {"half a frame", [](WebSocketTestClient& c) { c.send_binary(hex("0900 03 01020304")); }},
      {"a frame of length 0", [](WebSocketTestClient& c) { c.send_binary(hex("0000")); }},
      {"a frame longer than the link allows", [](WebSocketTestClient& c) {
         // ea 05 is 0x05ea = 1514, low byte first. With the two length bytes the message has 1516
         // bytes, one more than the 1515 allowed, so the announced length is true and only the
         // size is at fault.
         std::vector<std::uint8_t> big = hex("ea05 05");  // len 1514
         big.resize(2 + 1514, 0x67);
         c.send_binary(big);
       }},
      // Only a server may send unmasked frames.
      {"an unmasked frame", [](WebSocketTestClient& c) { c.send_raw(hex("8209 0900 03 0102030405060708")); }},
      {"a reserved opcode", [](WebSocketTestClient& c) { c.send_raw(hex("8380 00000000")); }},
      // The announced length would wrap a sum of what is held and what comes.
      {"a fragment, then a continuation of 2^64-1 bytes", [](WebSocketTestClient& c) {
         // First a masked binary message without its final bit, holding the single byte 61; then a
         // final continuation whose 64-bit length is all ones. In 64 bits 1 + (2^64 - 1) is 0,
         // which would pass any upper limit.
         c.send_raw(hex("0281 00000000 61  80ff ffffffffffffffff 00000000"));
         // The start of the announced payload, so that a server which took the length as fitting
         // would also have bytes to store.
         c.send_raw(std::vector<std::uint8_t>(64 * 1024, 0));
       }},
      {"a close whose reason is not UTF-8", [](WebSocketTestClient& c) { c.send_raw(hex("8884 00000000 03e8c328")); }},
  };
  start(config());
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case ends its connection, so the next one needs a new client. The new guid keeps it from
    // taking over an earlier player, which would bring a Bye of its own.
    auto web = browser();
    ASSERT_TRUE(web->join(guid(++n), "web"));
    c.send(*web);
    const auto frames = web->until_closed();
    ASSERT_TRUE(frames) << "not closed";
    // Both layers must say so: the link's Bye with reason 01, then WebSocket close code 1002,
    // protocol error. The join before it succeeded, so the message sent by the case is what ended
    // the connection.
    EXPECT_EQ(describe(*frames), "07:01");
    EXPECT_EQ(web->close_code(), 1002);
  }
  EXPECT_TRUE(logged({"protocol error: a text message"}));
  // The log gives held and announced bytes as two terms, so the sum is not formed and cannot wrap
  // in the message either.
  EXPECT_TRUE(logged({"protocol error: a message of 1 + 18446744073709551615 bytes, allowed 1515"}));
}

TEST_F(WebSocketTest, UpgradesThatAreRefused) {
  struct Case {
    const char* name;
    std::string request;
    const char* answer;  // the status line
  };
  // The headers the cases share, without the version and the closing blank line, which the cases
  // add. Host has to stay first: the "no Host" case cuts off everything before "Upgrade:".
  const std::string upgrade =
      "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const Case cases[] = {
      {"another path", "GET /other HTTP/1.1\r\n" + upgrade + "Sec-WebSocket-Version: 13\r\n\r\n", "HTTP/1.1 404"},
      {"no upgrade", "GET /link HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 400"},
      {"an old version", "GET /link HTTP/1.1\r\n" + upgrade + "Sec-WebSocket-Version: 8\r\n\r\n", "HTTP/1.1 400"},
      {"no Host", "GET /link HTTP/1.1\r\n" + upgrade.substr(upgrade.find("Upgrade:")) + "Sec-WebSocket-Version: 13\r\n\r\n",
       "HTTP/1.1 400"},
      {"a body", "GET /link HTTP/1.1\r\n" + upgrade + "Sec-WebSocket-Version: 13\r\nContent-Length: 5\r\n\r\nhello",
       "HTTP/1.1 400"},
  };
  start(config());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    ASSERT_TRUE(connect_from(socket, "127.0.0.1", server_->websocket_port()));
    asio::write(socket, asio::buffer(c.request));
    std::string answer;
    asio::error_code ec;
    // The end of the stream is reported as an error, so it goes into ec instead of being thrown.
    // The read depends on the server closing after its answer; a connection kept open would hold
    // the test here.
    asio::read(socket, asio::dynamic_buffer(answer), ec);  // until the server closes
    // Only as many characters as the expected text has are compared, which leaves the reason
    // phrase free. An empty answer compares as unequal.
    EXPECT_EQ(answer.substr(0, std::string_view(c.answer).size()), c.answer) << answer;
  }
  // The client's own helper agrees on the path.
  EXPECT_EQ(WebSocketTestClient(server_->websocket_port(), WebSocketOptions::at("/lnk")).upgrade_status(), 404);
}

// Connections that never say HELLO are bounded per address whichever door
// they came in by, and one that never finishes its upgrade meets the HELLO
// deadline.
TEST_F(WebSocketTest, BoundsBeforeHelloCountBothListeners) {
  // The limits are lowered on this test's copy: three connections without HELLO fill the address,
  // and the deadline is short enough to wait for.
  ServerConfig c = config();
  c.admission.unwelcomed_per_address = 3;
  c.link.hello_timeout = 1s;
  start(c);
  std::vector<std::unique_ptr<TestClient>> crowd;
  crowd.push_back(std::make_unique<TestClient>(server_->game_port()));
  crowd.push_back(browser());
  crowd.push_back(std::make_unique<TestClient>(server_->game_port()));
  // The answered Ping shows that the server holds the connection. With fewer than three held, a
  // fourth that is kept would prove nothing about the limit.
  for (auto& held : crowd) ASSERT_TRUE(still_open(*held));
  for (const bool websocket : {true, false}) {
    SCOPED_TRACE(websocket ? "fourth over WebSocket" : "fourth over TCP");
    std::unique_ptr<TestClient> fourth;
    if (websocket) {
      // Not through browser(), which expects the upgrade to succeed, while this connection may be
      // closed before it gets an answer.
      fourth = std::make_unique<WebSocketTestClient>(server_->websocket_port());
    } else {
      fourth = std::make_unique<TestClient>(server_->game_port());
    }
    EXPECT_TRUE(fourth->until_closed(5s)) << "a fourth connection from one address was kept";
  }
  auto other = browser(WebSocketOptions::from("127.0.0.2"));
  EXPECT_TRUE(other->join(guid(1), "other"));

  // Connected, but no upgrade: gone by the HELLO deadline, not held open.
  asio::io_context io;
  asio::ip::tcp::socket silent(io);
  // A third address again, so that the count cannot be what closes this one.
  ASSERT_TRUE(connect_from(silent, "127.0.0.3", server_->websocket_port()));
  // The blank line that ends the headers never follows, so the request stays incomplete.
  asio::write(silent, asio::buffer(std::string("GET /link HTTP/1.1\r\n")));
  std::string rest;
  asio::error_code ec;
  asio::read(silent, asio::dynamic_buffer(rest), ec);
  // End of file means an orderly close, not a reset, and the empty rest means no HTTP status was
  // sent for the unfinished request.
  EXPECT_EQ(ec, asio::error::eof);
  EXPECT_EQ(rest, "");
}

TEST_F(WebSocketTest, SecureWebSocketSpeaksTlsOnly) {
  const auto cert = dir_.path() / "cert.pem";
  const auto key = dir_.path() / "key.pem";
  ASSERT_TRUE(write_test_certificate(cert, key));
  ServerConfig c = config();
  // With both files set the listener speaks wss in place of ws; the TCP listener stays as it was,
  // which player(2) below relies on.
  c.websocket.certificate_file = cert;
  c.websocket.private_key_file = key;
  start(c);
  EXPECT_TRUE(logged({"game: secure WebSocket (wss) listening on"}));
  // The certificate the server presents is also the one thing this client trusts, so the join goes
  // through only if the server really uses that file.
  auto web = browser(WebSocketOptions::trusting(cert));
  ASSERT_TRUE(web->join(guid(1), "secure"));
  EXPECT_EQ(login_count(*web), 1u);
  auto tcp = player(2);
  tcp->data(chat_message("over TLS too"));
  EXPECT_EQ(chat_heard(*web, 1), std::vector<std::string>{"over TLS too"});
  // A plain upgrade on the secure port gets no answer.
  EXPECT_EQ(WebSocketTestClient(server_->websocket_port()).upgrade_status(), 0);
  // The client ends this one itself, so the close too is seen to travel through TLS.
  web->send(Kind::Bye, hex("00"));
  EXPECT_TRUE(web->until_closed());
}

TEST_F(WebSocketTest, UnusableCertificatesStopTheStart) {
  const auto cert = dir_.path() / "cert.pem";
  const auto key = dir_.path() / "key.pem";
  const auto other_cert = dir_.path() / "other-cert.pem";
  const auto other_key = dir_.path() / "other-key.pem";
  const auto garbage = dir_.path() / "garbage.pem";
  ASSERT_TRUE(write_test_certificate(cert, key));
  // The second pair is valid in itself. It lets the last case use two good files that only fail
  // together.
  ASSERT_TRUE(write_test_certificate(other_cert, other_key));
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // a server reads it.
  std::ofstream(garbage) << "not a certificate\n";
  struct Case {
    const char* name;
    std::filesystem::path cert;
    std::filesystem::path key;
  };
  const Case cases[] = {
      {"missing certificate", dir_.path() / "none.pem", key},
      {"not a certificate", garbage, key},
      {"key of another certificate", cert, other_key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerConfig config_with = config();
    config_with.websocket.certificate_file = c.cert;
    config_with.websocket.private_key_file = c.key;
    std::string error;
    // The last argument discards what it is given; the reason for the failure has to arrive in
    // `error`.
    EXPECT_FALSE(EmbeddedServer::start(config_with, &error, [](std::string_view) {}));
    // The setting and both paths are expected in all cases, because with a pair that does not
    // match either file may be the wrong one.
    EXPECT_NE(error.find("game.websocket_certificate_file"), std::string::npos) << error;
    EXPECT_NE(error.find(c.cert.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.key.string()), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace poromina::server::test
