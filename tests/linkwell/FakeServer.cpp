/*
 * Plays the server's side of a connection on loopback for the link tests. FakeServer listens on a
 * port the kernel picks and hands each accepted socket to a FakePeer, which owns it and closes it.
 * Writes go straight to the socket; reads go through fill(), which waits with poll(), feeds what
 * arrived to the frame reader and records the end of the stream in eof_. The two port classes hold
 * an address that refuses a connect, or leaves it unanswered, for as long as the object lives.
 */
#include "tests/linkwell/FakeServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <thread>
#include <utility>

namespace linkwell::test {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll() takes a negative timeout as "wait for ever". A deadline already
// past gives 0, which still looks once.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// A hang-up or socket error also wakes poll(), and the recv() that follows tells which it was. A
// timeout and a failed poll() both give false.
bool wait_readable(int fd, Clock::time_point deadline) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, remaining_ms(deadline)) == 1;
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// After a bind to port 0 this is how the port the kernel chose becomes known.
std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

FakePeer::~FakePeer() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor closes nothing and the socket has one owner.
FakePeer::FakePeer(FakePeer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), reader_(std::move(other.reader_)), eof_(other.eof_) {}

FakePeer& FakePeer::operator=(FakePeer&& other) noexcept {
  // Without this check a self-move would close the socket it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    reader_ = std::move(other.reader_);
    eof_ = other.eof_;
  }
  return *this;
}

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a write to a closed
// connection return false instead of raising SIGPIPE, which would end the test process.
bool FakePeer::write_raw(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

bool FakePeer::write_raw_bytewise(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!write_raw(bytes.subspan(i, 1))) return false;
    // Pauses after bytes 64, 128 and so on: a stream of 200 bytes pauses three times.
    if (i % 64 == 63) std::this_thread::sleep_for(Millis{1});
  }
  return true;
}

// A body too large for a frame gives false before anything is written.
bool FakePeer::write_frame(wire::Kind kind, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> out;
  return wire::append_frame(out, kind, body) && write_raw(out);
}

bool FakePeer::welcome(std::uint8_t result) {
  return write_frame(wire::Kind::Welcome, std::span(&result, 1));
}

bool FakePeer::bye() {
  const std::uint8_t normal = 0;
  return write_frame(wire::Kind::Bye, std::span(&normal, 1));
}

// One wait and at most one recv(). False means either a timeout or the end of the stream, and
// callers tell them apart by eof_. A failed recv(), such as on a reset connection, counts as the
// end too.
bool FakePeer::fill(Clock::time_point deadline) {
  if (eof_ || !wait_readable(fd_, deadline)) return false;
  std::array<std::uint8_t, 4096> chunk{};
  const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
  if (got <= 0) {
    eof_ = true;
    return false;
  }
  reader_.feed(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)));
  return true;
}

// The reader is asked before the socket, so frames that arrived together come out one by one, even
// after the end of the stream. One deadline covers the whole call, however many pieces a frame
// comes in.
std::optional<wire::Frame> FakePeer::read_frame(Millis within) {
  const auto deadline = Clock::now() + within;
  wire::Frame frame;
  for (;;) {
    switch (reader_.next(frame)) {
      case wire::FrameReader::Status::Ready: return frame;
      case wire::FrameReader::Status::Error: return std::nullopt;
      case wire::FrameReader::Status::NeedMore: break;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

std::optional<wire::Frame> FakePeer::read_frame_of_kind(wire::Kind kind, Millis within) {
  const auto deadline = Clock::now() + within;
  for (;;) {
    // Passes on only the time that is left, so skipped frames do not extend the wait.
    std::optional<wire::Frame> frame = read_frame(std::chrono::duration_cast<Millis>(deadline - Clock::now()));
    if (!frame || frame->kind == static_cast<std::uint8_t>(kind)) return frame;
  }
}

// Received bytes still go to the reader but are not taken out as frames here.
bool FakePeer::wait_for_eof(Millis within) {
  const auto deadline = Clock::now() + within;
  while (!eof_) {
    if (!fill(deadline) && !eof_) return false;
  }
  return true;
}

void FakePeer::shutdown_write() { ::shutdown(fd_, SHUT_WR); }

FakeServer::FakeServer(int receive_buffer) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  const sockaddr_in address = loopback(0);
  // Set before listen(), so the accepted sockets inherit it and the window
  // they announce is small from the start.
  if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 8) != 0) {
    throw std::runtime_error("fake server cannot listen on 127.0.0.1");
  }
  // Kept as text, the form network_start takes.
  port_ = std::to_string(bound_port(fd_));
}

FakeServer::~FakeServer() { ::close(fd_); }

std::optional<FakePeer> FakeServer::accept(Millis within) {
  if (!wait_readable(fd_, Clock::now() + within)) return std::nullopt;
  const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return std::nullopt;
  // Sends small writes at once; otherwise the kernel could hold back single bytes and merge them.
  const int on = 1;
  ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return FakePeer(peer);
}

// `within` applies to the accept and again to the HELLO, so the default can wait up to 40 s. On
// any failure after the accept, the peer goes out of scope and its connection closes.
std::optional<FakePeer> FakeServer::accept_hello(wire::Hello* hello_out, Millis within) {
  std::optional<FakePeer> peer = accept(within);
  if (!peer) return std::nullopt;
  const std::optional<wire::Frame> frame = peer->read_frame(within);
  if (!frame || frame->kind != static_cast<std::uint8_t>(wire::Kind::Hello)) return std::nullopt;
  const std::optional<wire::Hello> hello = wire::decode_hello(frame->body);
  if (!hello) return std::nullopt;
  if (hello_out != nullptr) *hello_out = *hello;
  return peer;
}

RefusingPort::RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  const sockaddr_in address = loopback(0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  port_ = std::to_string(bound_port(fd_));
}

RefusingPort::~RefusingPort() { ::close(fd_); }

UnansweredPort::UnansweredPort()
    : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      filler_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = loopback(0);
  if (listener_ < 0 || filler_ < 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 0) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  address = loopback(bound_port(listener_));
  // Succeeds without an accept(), because the kernel completes the handshake itself and parks the
  // connection in the queue.
  if (::connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot fill the accept queue");
  }
  port_ = std::to_string(bound_port(listener_));
}

UnansweredPort::~UnansweredPort() {
  ::close(filler_);
  ::close(listener_);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace linkwell::test
