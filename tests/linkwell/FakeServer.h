#pragma once
// A scripted server for the link's tests: blocking POSIX sockets on 127.0.0.1,
// every wait bounded, so a test fails instead of hanging.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "linkwell/wire/Frame.h"

namespace linkwell::test {

using Millis = std::chrono::milliseconds;
// How long a test waits for what it expects. Generous, so that a loaded
// machine only makes a test slower; a passing test never waits this long.
inline constexpr Millis kPatience{20000};

class FakePeer {
 public:
  explicit FakePeer(int fd) : fd_(fd) {}
  ~FakePeer();
  FakePeer(FakePeer&& other) noexcept;
  FakePeer& operator=(FakePeer&& other) noexcept;
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  bool write_raw(std::span<const std::uint8_t> bytes);
  // One send per byte, with short pauses, so the link sees many small reads.
  bool write_raw_bytewise(std::span<const std::uint8_t> bytes);
  bool write_frame(wire::Kind kind, std::span<const std::uint8_t> body);
  bool welcome(std::uint8_t result);
  bool bye();

  // The next frame; nullopt on timeout, end of stream or a broken frame.
  std::optional<wire::Frame> read_frame(Millis within = kPatience);
  // The next frame of `kind`, skipping others.
  std::optional<wire::Frame> read_frame_of_kind(wire::Kind kind, Millis within = kPatience);
  // True once the link has closed its side; frames before that are skipped.
  bool wait_for_eof(Millis within = kPatience);
  void shutdown_write();  // the server "closes", but can still see the link's close

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  wire::FrameReader reader_;
  bool eof_ = false;
};

class FakeServer {
 public:
  // `receive_buffer` > 0: the accepted sockets take in at most about that many
  // bytes unread, so a link that writes to a server that does not read fills
  // them after a few kilobytes rather than megabytes.
  explicit FakeServer(int receive_buffer = 0);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  const std::string& port() const { return port_; }
  std::optional<FakePeer> accept(Millis within = kPatience);
  // Accepts and reads the HELLO.
  std::optional<FakePeer> accept_hello(wire::Hello* hello_out = nullptr, Millis within = kPatience);

 private:
  int fd_ = -1;
  std::string port_;
};

// A port on 127.0.0.1 held bound but not listening: connects are refused, and
// no other test can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  const std::string& port() const { return port_; }

 private:
  int fd_ = -1;
  std::string port_;
};

// A port on 127.0.0.1 whose accept queue is already full: the kernel drops
// further SYNs, so a connect neither succeeds nor fails until it gives up.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;
  const std::string& port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;  // the one connection the queue holds, never accepted
  std::string port_;
};

std::vector<std::uint8_t> bytes_of(const std::string& text);

}  // namespace linkwell::test
