#pragma once
// A TestClient whose frames travel in WebSocket messages, as a browser's
// do: one binary message per frame, masked, over TLS when given the
// certificate to trust. Built on websocketpp's protocol processor in its
// client role, so the test's side of the protocol is not our own code.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/server/TestClient.h"

namespace poromina::server::test {

struct WebSocketOptions {
  std::string path = "/link";
  std::filesystem::path trusted_certificate;  // set: wss, trusting only this certificate
  std::string source;                         // the loopback address to connect from

  static WebSocketOptions at(std::string path) {
    WebSocketOptions o;
    o.path = std::move(path);
    return o;
  }
  static WebSocketOptions trusting(std::filesystem::path certificate) {
    WebSocketOptions o;
    o.trusted_certificate = std::move(certificate);
    return o;
  }
  static WebSocketOptions from(std::string source) {
    WebSocketOptions o;
    o.source = std::move(source);
    return o;
  }
};

// One masked message (or, with `fin` false, a fragment of one) as a client
// sends it; opcode as in the WebSocket rules (1 text, 2 binary, 0
// continuation, 8 close with code 1000 and `payload` as the reason, 9 ping).
std::vector<std::uint8_t> client_message(int opcode, const std::string& payload, bool fin = true);

class WebSocketTestClient final : public TestClient {
 public:
  // Connects and asks for the upgrade; upgraded() tells whether it stands.
  explicit WebSocketTestClient(std::uint16_t port, WebSocketOptions options = {});
  ~WebSocketTestClient() override;

  // The status of the server's answer to the upgrade (101 when it stands); 0 for none.
  int upgrade_status() const { return upgrade_status_; }
  bool upgraded() const { return upgrade_status_ == 101; }
  // A text message, or a binary one that is not one frame.
  void send_text(const std::string& text);
  void send_binary(const std::vector<std::uint8_t>& payload);
  void send_ping(const std::string& payload);
  // Bytes as they go on the wire (through TLS when there is TLS).
  void send_wire(const std::vector<std::uint8_t>& bytes);
  // The code of the server's close message; 0 while there is none.
  int close_code() const { return close_code_; }
  // The payload of the last pong the server sent.
  const std::string& last_pong() const { return last_pong_; }

 protected:
  void send_frame(const std::vector<std::uint8_t>& frame) override;
  bool fill(std::chrono::steady_clock::time_point deadline) override;

 private:
  struct Protocol;
  void send_message(int opcode, const std::string& payload);
  void upgrade(const std::string& path, std::uint16_t port);
  // What arrives before the deadline; 0 with `ec` set on timeout or error.
  std::size_t read_some(std::vector<std::uint8_t>& into, std::chrono::steady_clock::time_point deadline,
                        asio::error_code& ec);
  void take(std::vector<std::uint8_t>& bytes);

  std::unique_ptr<Protocol> protocol_;
  int upgrade_status_ = 0;
  int close_code_ = 0;
  std::string last_pong_;
};

}  // namespace poromina::server::test
