// Feeds arbitrary bytes to the server's WebSocket codec after an accepted
// upgrade, cut into reads of a size the input's first byte picks. Besides
// the sanitizers' checks it traps when:
//   - what it hands on is not whole link frames back to back, each within
//     the link's frame length,
//   - it hands on more frame bytes, or more reply bytes, than it was given,
//   - anything comes out after the link has ended.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "linkwell/wire/Frame.h"
#include "server/WebSocketCodec.h"

namespace poromina::fuzz {
namespace {

namespace wire = linkwell::wire;
using server::WebSocketCodec;
using End = server::LinkTransport::Received::End;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "websocket_codec_fuzz: %s\n", what);
  std::abort();
}

constexpr std::string_view kUpgrade =
    "GET /link HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

void check_whole_frames(const std::vector<std::uint8_t>& frames) {
  std::size_t at = 0;
  while (at < frames.size()) {
    if (frames.size() - at < wire::kHeaderSize) fail("a frame cut short");
    const std::size_t len = frames[at] | (static_cast<std::size_t>(frames[at + 1]) << 8);
    if (len == 0 || len > wire::kMaxFrameLen) fail("a frame length out of bounds");
    if (frames.size() - at < wire::kHeaderSize + len) fail("a frame body cut short");
    at += wire::kHeaderSize + len;
  }
}

}  // namespace
}  // namespace poromina::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace poromina::fuzz;
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  std::vector<std::uint8_t> stream(data + 1, data + size);
  WebSocketCodec codec(false);
  const auto request = std::span(reinterpret_cast<const std::uint8_t*>(kUpgrade.data()), kUpgrade.size());
  if (codec.take_request(request).verdict != WebSocketCodec::Upgrade::Verdict::Accepted) fail("upgrade refused");
  bool ended = false;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t n = std::min(piece, stream.size() - at);
    WebSocketCodec::Taken taken;
    codec.take(std::span(stream).subspan(at, n), taken);
    if (ended && (!taken.frames.empty() || !taken.replies.empty() || taken.end != End::None)) {
      fail("output after the end");
    }
    check_whole_frames(taken.frames);
    // Reads may finish a message begun before, so compare with all given so far.
    if (taken.frames.size() > at + n || taken.replies.size() > at + n) fail("more out than in");
    if (taken.end != End::None) ended = true;
  }
  std::vector<std::uint8_t> close;
  codec.append_close(poromina::server::ByeReason::ProtocolError, close);
  if (close.size() < 2) fail("no close message");
  return 0;
}
