// The WebSocket codec on bytes alone: what a read may bring besides one
// whole message at a time.

#include "server/WebSocketCodec.h"

#include <gtest/gtest.h>

#include "tests/server/TestSupport.h"
#include "tests/server/WebSocketTestClient.h"

namespace poromina::server::test {
namespace {

using End = LinkTransport::Received::End;

const std::string kUpgrade =
    "GET /link?v=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
    "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n";

// A frame's bytes as a message payload.
std::string payload(const std::vector<std::uint8_t>& frame) { return {frame.begin(), frame.end()}; }

TEST(WebSocketCodec, RequestInPiecesThenFragmentsPingsAndClose) {
  WebSocketCodec codec(false);
  // The request arrives in two reads; a first message comes glued to its end.
  const auto hello = hex("0900 03 0102030405060708");  // a PING frame
  auto second = ascii(kUpgrade.substr(40));
  const std::size_t request_rest = second.size();
  const auto glued = client_message(2, payload(hello));
  second.insert(second.end(), glued.begin(), glued.end());
  EXPECT_EQ(codec.take_request(ascii(kUpgrade.substr(0, 40))).verdict, WebSocketCodec::Upgrade::Verdict::NeedMore);
  const auto up = codec.take_request(second);
  ASSERT_EQ(up.verdict, WebSocketCodec::Upgrade::Verdict::Accepted) << up.why;
  EXPECT_EQ(up.answer.rfind("HTTP/1.1 101", 0), 0u) << up.answer;
  // Offered compression is not taken, so nothing comes compressed.
  EXPECT_EQ(up.answer.find("Sec-WebSocket-Extensions"), std::string::npos) << up.answer;
  ASSERT_EQ(up.used, request_rest);

  WebSocketCodec::Taken taken;
  std::vector<std::uint8_t> rest(second.begin() + static_cast<std::ptrdiff_t>(up.used), second.end());
  codec.take(rest, taken);
  EXPECT_EQ(to_hex(taken.frames), to_hex(hello));

  // One frame in two fragments with a ping between them, cut across reads.
  std::vector<std::uint8_t> bytes = client_message(2, payload(hello).substr(0, 4), false);
  const auto ping = client_message(9, "p");
  bytes.insert(bytes.end(), ping.begin(), ping.end());
  const auto last = client_message(0, payload(hello).substr(4));
  bytes.insert(bytes.end(), last.begin(), last.end());
  taken.clear();
  for (std::size_t at = 0; at < bytes.size(); at += 5) {
    std::vector<std::uint8_t> piece(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 5, bytes.size())));
    codec.take(piece, taken);
  }
  EXPECT_EQ(taken.end, End::None) << taken.why;
  EXPECT_EQ(to_hex(taken.frames), to_hex(hello));
  EXPECT_EQ(to_hex(taken.replies), "8a0170");  // the pong, unmasked, with the ping's payload

  // The peer closes: its code comes back, and nothing it sends after counts.
  bytes = client_message(8, "bye");
  const auto late = client_message(2, payload(hello));
  bytes.insert(bytes.end(), late.begin(), late.end());
  taken.clear();
  codec.take(bytes, taken);
  EXPECT_EQ(taken.end, End::Closed);
  EXPECT_TRUE(taken.frames.empty());
  std::vector<std::uint8_t> close;
  codec.append_close(ByeReason::ProtocolError, close);
  EXPECT_EQ(to_hex(close), "880203e8");  // 1000, the peer's, not 1002
  codec.append_close(ByeReason::ProtocolError, close);
  EXPECT_EQ(to_hex(close), "880203e8") << "a second close";
}

}  // namespace
}  // namespace poromina::server::test
