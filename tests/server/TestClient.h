#pragma once
// A blocking client for socket tests, built on the link's frame codec. Every
// read has a deadline, so a broken server fails a test instead of hanging it.
// Frames go straight on TCP here; WebSocketTestClient carries them in
// WebSocket messages instead.

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linkwell/wire/Frame.h"

namespace poromina::server::test {

// "kind:body" for each frame, e.g. "02:01 07:00".
std::string describe(const std::vector<linkwell::wire::Frame>& frames);

class TestClient {
 public:
  using Frame = linkwell::wire::Frame;
  using Kind = linkwell::wire::Kind;
  // How long a read waits for what a test expects: generous, as a loaded
  // machine may keep the server from answering for seconds.
  static constexpr std::chrono::milliseconds kWait{20000};

  // A small `receive_buffer` (bytes, before connecting) makes a peer that
  // falls behind quickly.
  // `source` is the loopback address it connects from (127.0.0.2 and so on
  // are loopback too), for tests of what one address may hold.
  explicit TestClient(std::uint16_t port, int receive_buffer = 0, const std::string& source = "");
  virtual ~TestClient() = default;
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool connected() const { return socket_.is_open(); }
  void send_raw(const std::vector<std::uint8_t>& bytes);
  void send(Kind kind, const std::vector<std::uint8_t>& body);
  void hello(std::int32_t version, const std::string& guid, const std::string& nickname);
  void data(const std::vector<std::uint8_t>& message) { send(Kind::Data, message); }

  // HELLO, then true when the answer is WELCOME 0.
  bool join(const std::string& guid, const std::string& nickname, std::int32_t version = 11);
  // The next frame; nullopt on timeout or when the server has closed.
  std::optional<Frame> next(std::chrono::milliseconds wait = kWait);
  // The next DATA message starting with `code`, skipping everything else.
  std::optional<std::vector<std::uint8_t>> next_data(std::int16_t code, std::chrono::milliseconds wait = kWait);
  // The frames until the server closes; nullopt when it does not close in time.
  std::optional<std::vector<Frame>> until_closed(std::chrono::milliseconds wait = kWait);
  bool closed_by_server() const { return eof_; }

 protected:
  // One whole frame, as the transport carries it.
  virtual void send_frame(const std::vector<std::uint8_t>& frame) { send_raw(frame); }
  // Feeds `frames_` what arrives before the deadline; false on timeout or close.
  virtual bool fill(std::chrono::steady_clock::time_point deadline);

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  linkwell::wire::FrameReader frames_;
  bool eof_ = false;
};

}  // namespace poromina::server::test
