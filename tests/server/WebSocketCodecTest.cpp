// The WebSocket codec on bytes alone: what a read may bring besides one
// whole message at a time.

#include "server/WebSocketCodec.h"

#include <gtest/gtest.h>

#include <memory>

#include "linkwell/wire/Frame.h"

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


// A masked client frame header announcing `length` in the 64-bit form (or
// the 16-bit one), whatever follows it.
std::vector<std::uint8_t> header_announcing(std::uint8_t first, std::uint64_t length, bool sixteen = false) {
  std::vector<std::uint8_t> bytes{first, static_cast<std::uint8_t>(0x80 | (sixteen ? 126 : 127))};
  for (int shift = sixteen ? 8 : 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
  bytes.insert(bytes.end(), {0, 0, 0, 0});  // a mask of zeros leaves the payload as it is
  return bytes;
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::unique_ptr<WebSocketCodec> upgraded_codec() {
  auto codec = std::make_unique<WebSocketCodec>(false);
  const auto up = codec->take_request(ascii(kUpgrade));
  EXPECT_EQ(up.verdict, WebSocketCodec::Upgrade::Verdict::Accepted) << up.why;
  return codec;
}

// The biggest message a link frame makes.
constexpr std::size_t kCap = linkwell::wire::kHeaderSize + linkwell::wire::kMaxFrameLen;

// Whatever lengths the frames announce, no message passes the cap, and the
// link is broken at the frame that would pass it, before its payload is read.
TEST(WebSocketCodec, AnnouncedLengthsNeverPassTheCap) {
  const std::vector<std::uint8_t> filler(64, 0x41);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* why;  // in the reason given (ours or the processor's); nullptr: not broken
  };
  const Case cases[] = {
      {"a fragment, then a continuation of 2^64-1 bytes",
       joined({client_message(2, "a", false), header_announcing(0x80, ~std::uint64_t{0}), filler}), "message of 1 + "},
      {"one frame of 2^63 bytes", joined({header_announcing(0x82, std::uint64_t{1} << 63), filler}), "message of"},
      {"one frame of 2^64-1 bytes", joined({header_announcing(0x82, ~std::uint64_t{0}), filler}), "message of"},
      {"one frame one byte over the cap", joined({header_announcing(0x82, kCap + 1, true), filler}), "message of"},
      {"fragments that add up past the cap",
       joined({client_message(2, std::string(1000, 'x'), false), client_message(0, std::string(kCap - 999, 'x'), false)}),
       "message of 1000 + "},
      {"fragments of the whole cap, then one byte more",
       joined({client_message(2, std::string(kCap, 'x'), false), client_message(0, "x")}), "message of"},
      {"a ping of 126 bytes", joined({header_announcing(0x89, 126, true), filler}), "ontrol"},
      {"a close of 2^64-1 bytes", joined({header_announcing(0x88, ~std::uint64_t{0}), filler}), "ontrol"},
      {"a close whose reason is not UTF-8", client_message(8, "\xc3\x28"), "not UTF-8"},
      {"a fragment, a ping, and the rest within the cap",
       joined({client_message(2, std::string(700, 'x'), false), client_message(9, "p"),
               client_message(0, std::string(700, 'x'), false)}),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto codec = upgraded_codec();
    WebSocketCodec::Taken taken;
    auto bytes = c.bytes;
    // In pieces, as reads bring them: the header may be cut anywhere.
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
      codec->take(std::span(bytes).subspan(at, std::min<std::size_t>(3, bytes.size() - at)), taken);
    }
    EXPECT_TRUE(taken.frames.empty()) << to_hex(bytes);
    if (c.why) {
      EXPECT_EQ(taken.end, End::Broken);
      EXPECT_NE(taken.why.find(c.why), std::string::npos) << taken.why;
      std::vector<std::uint8_t> close;
      codec->append_close(ByeReason::ProtocolError, close);
      EXPECT_EQ(to_hex(close), "880203ea");  // 1002
    } else {
      EXPECT_EQ(taken.end, End::None) << taken.why;
    }
  }
}

// A message of exactly the cap, in fragments, is one whole link frame.
TEST(WebSocketCodec, AFrameOfTheWholeCapPasses) {
  const auto codec = upgraded_codec();
  std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(linkwell::wire::kMaxFrameLen & 0xff),
                                  static_cast<std::uint8_t>(linkwell::wire::kMaxFrameLen >> 8), 0x07};
  frame.resize(kCap, 0x20);
  const std::string text = payload(frame);
  auto bytes = joined({client_message(2, text.substr(0, 1000), false), client_message(0, text.substr(1000))});
  WebSocketCodec::Taken taken;
  codec->take(bytes, taken);
  EXPECT_EQ(taken.end, End::None) << taken.why;
  EXPECT_EQ(taken.frames.size(), kCap);
}

}  // namespace
}  // namespace poromina::server::test
