/*
 * Sends frames to the server and reads its answers under a deadline. Sending builds a frame and
 * hands it to send_frame(); reading goes through next(), which takes frames from the reader and
 * calls fill() for more bytes when none is complete. Both steps are virtual, so a subclass can
 * change the transport and keep the rest. The eof_ flag, set by fill(), tells a closed connection
 * from a mere timeout.
 */
#include "tests/server/TestClient.h"

#include <poll.h>

#include <array>

#include "tests/server/TestSupport.h"

namespace poromina::server::test {

namespace wire = linkwell::wire;

std::string describe(const std::vector<wire::Frame>& frames) {
  std::string out;
  for (const auto& f : frames) {
    if (!out.empty()) out += " ";
    out += to_hex(std::vector<std::uint8_t>{f.kind}) + ":" + to_hex(f.body);
  }
  return out;
}

TestClient::TestClient(std::uint16_t port, int receive_buffer, const std::string& source) : socket_(io_) {
  asio::error_code ec;
  socket_.open(asio::ip::tcp::v4(), ec);
  // Set before connecting, because TCP settles its window scaling during the handshake.
  if (!ec && receive_buffer > 0) socket_.set_option(asio::socket_base::receive_buffer_size(receive_buffer), ec);
  if (!ec && !source.empty()) socket_.bind(asio::ip::tcp::endpoint(asio::ip::make_address(source), 0), ec);
  if (!ec) socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) {
    // A failed step leaves the socket closed, which is how connected() reports it.
    socket_.close(ec);
    return;
  }
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);  // tests send many tiny frames
}

// Write errors are dropped: tests may send to a server that has already hung up, and see the close
// when they read.
void TestClient::send_raw(const std::vector<std::uint8_t>& bytes) {
  asio::error_code ignored;
  asio::write(socket_, asio::buffer(bytes), ignored);
}

void TestClient::send(Kind kind, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> frame;
  wire::append_frame(frame, kind, body);
  send_frame(frame);
}

void TestClient::hello(std::int32_t version, const std::string& guid, const std::string& nickname) {
  send(Kind::Hello, wire::encode_hello(wire::Hello{version, guid, nickname}));
}

bool TestClient::join(const std::string& guid, const std::string& nickname, std::int32_t version) {
  hello(version, guid, nickname);
  // Only the first frame counts; anything before the WELCOME makes this false.
  const auto answer = next();
  return answer && answer->kind == static_cast<std::uint8_t>(Kind::Welcome) && answer->body.size() == 1 &&
         answer->body[0] == 0;
}

bool TestClient::fill(std::chrono::steady_clock::time_point deadline) {
  if (eof_ || !socket_.is_open()) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{socket_.native_handle(), POLLIN, 0};
  // A timeout leaves eof_ unset, unlike a failed read below.
  if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  std::array<std::uint8_t, 4096> buffer{};
  asio::error_code ec;
  const std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
  if (ec) {
    eof_ = true;
    return false;
  }
  frames_.feed(std::span<const std::uint8_t>(buffer.data(), n));
  return true;
}

std::optional<TestClient::Frame> TestClient::next(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  Frame frame;
  for (;;) {
    // Buffered frames come first, since one read can bring several; the socket is touched only
    // when the reader has no whole frame.
    const auto status = frames_.next(frame);
    if (status == wire::FrameReader::Status::Ready) return frame;
    if (status == wire::FrameReader::Status::Error) return std::nullopt;
    if (!fill(deadline)) return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> TestClient::next_data(std::int16_t code, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The deadline covers the whole search, so a stream of skipped frames cannot extend the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    const auto frame = next(left);
    if (!frame) return std::nullopt;
    const auto& b = frame->body;
    // The code is the first two bytes, low byte first: 6c 00 reads as 108. The size check keeps
    // shorter bodies from being indexed.
    if (frame->kind == static_cast<std::uint8_t>(Kind::Data) && b.size() >= 2 &&
        static_cast<std::int16_t>(b[0] | (b[1] << 8)) == code) {
      return b;
    }
  }
}

std::optional<std::vector<TestClient::Frame>> TestClient::until_closed(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<Frame> seen;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto frame = next(left);
    if (frame) {
      seen.push_back(std::move(*frame));
      continue;
    }
    // next() gives nullopt for a timeout, a malformed frame and a close alike; only a close sets
    // eof_ and returns the frames seen.
    if (eof_) return seen;
    return std::nullopt;
  }
}

}  // namespace poromina::server::test
