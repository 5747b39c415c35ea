// Round trip of a DATA message through the link on loopback, beside a plain TCP
// ping-pong of the same size in the same run, and one-way message throughput.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "linkwell/wire/Frame.h"
#include "serverlink/native_link/linkwell.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
namespace wire = linkwell::wire;

constexpr std::int32_t kSlot = 0;
constexpr std::uint8_t kEcho = 'E';     // the server sends it back
constexpr std::uint8_t kCount = 'C';    // the server only counts it
constexpr std::uint8_t kReport = 'R';   // the server answers with the count
constexpr int kPollMs = 50;
// How long a reply may take before the run counts as broken: long, as a short
// run of the benchmarks shares a loaded machine with other work.
constexpr auto kPatience = std::chrono::seconds(30);

int listen_loopback(std::string& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 4);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = std::to_string(ntohs(address.sin_port));
  return fd;
}

void no_delay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, kPollMs) == 1;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool read_all(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, data, size, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Runs `serve(fd)` for each accepted connection on its own thread until stopped.
class LoopbackServer {
 public:
  template <typename Serve>
  explicit LoopbackServer(Serve serve)
      : listener_(listen_loopback(port_)), thread_([this, serve] {
          while (!stop_) {
            if (!readable(listener_)) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            no_delay(fd);
            serve(fd, stop_);
            ::close(fd);
          }
        }) {}
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  const std::string& port() const { return port_; }

 private:
  std::string port_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The link's side of the protocol, just enough for the benchmarks.
void serve_link(int fd, const std::atomic<bool>& stop) {
  wire::FrameReader reader;
  wire::Frame frame;
  std::array<std::uint8_t, 16384> chunk{};
  Bytes out;
  std::uint64_t counted = 0;
  while (!stop) {
    if (!readable(fd)) continue;
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got <= 0) return;
    reader.feed(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)));
    out.clear();
    while (reader.next(frame) == wire::FrameReader::Status::Ready) {
      switch (static_cast<wire::Kind>(frame.kind)) {
        case wire::Kind::Hello: wire::append_frame(out, wire::Kind::Welcome, Bytes{0}); break;
        case wire::Kind::Ping: wire::append_frame(out, wire::Kind::Pong, frame.body); break;
        case wire::Kind::Bye: return;
        case wire::Kind::Data:
          if (frame.body[0] == kEcho) wire::append_frame(out, wire::Kind::Data, frame.body);
          if (frame.body[0] == kCount) ++counted;
          if (frame.body[0] == kReport) {
            wire::append_frame(out, wire::Kind::Data, wire::encode_u64(counted));
            counted = 0;
          }
          break;
        default: break;
      }
    }
    if (!out.empty() && !write_all(fd, out.data(), out.size())) return;
  }
}

// Plain TCP: messages of a size both sides know, sent straight back.
void serve_plain(int fd, const std::atomic<bool>& stop, std::size_t size) {
  Bytes message(size);
  while (!stop) {
    if (!readable(fd)) continue;
    if (!read_all(fd, message.data(), size) || !write_all(fd, message.data(), size)) return;
  }
}

std::int32_t wait_info(std::int32_t code) {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    const std::int32_t got = network_info(kSlot);
    if (got == code) return got;
    std::this_thread::yield();
  }
  return 0;
}

// The link connected to a server that speaks its protocol.
class LinkSession {
 public:
  LinkSession() : server_(serve_link) {
    network_init(kSlot, "bench-guid", "bench", 1);
    ok_ = network_start(kSlot, "127.0.0.1", server_.port().c_str()) == 1 &&
          wait_info(LINKWELL_INFO_AUTHENTICATION_COMPLETION) != 0;
  }
  ~LinkSession() {
    network_stop(kSlot);
    wait_info(LINKWELL_INFO_D_CONNECTED);
    network_close(kSlot);
  }
  LinkSession(const LinkSession&) = delete;
  LinkSession& operator=(const LinkSession&) = delete;
  bool ok() const { return ok_; }

 private:
  LoopbackServer server_;
  bool ok_ = false;
};

// One frame of the client begins with its codes. The link takes in at most
// 256 messages between two polls of them, so a loop that only receives
// stalls after that many.
void poll_codes() {
  while (network_info(kSlot) != 0) {
  }
}

// Polls as fast as a caller can, but gives up rather than hang. It yields
// between polls, as the plain TCP client sleeps in recv: on a busy machine a
// pure spin would take the CPU the link's network thread needs.
std::int32_t spin_recv(Bytes& buffer) {
  const auto deadline = Clock::now() + kPatience;
  std::int32_t got = 0;
  while ((got = network_recv(kSlot, buffer.data(), static_cast<std::int32_t>(buffer.size()))) == 0 &&
         Clock::now() < deadline) {
    std::this_thread::yield();
  }
  return got;
}

class PlainClient {
 public:
  explicit PlainClient(std::size_t size)
      : server_([size](int fd, const std::atomic<bool>& stop) { serve_plain(fd, stop, size); }),
        fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(server_.port())));
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    no_delay(fd_);
  }
  ~PlainClient() { ::close(fd_); }
  PlainClient(const PlainClient&) = delete;
  PlainClient& operator=(const PlainClient&) = delete;
  bool ok() const { return ok_; }
  bool round_trip(Bytes& message) {
    return write_all(fd_, message.data(), message.size()) && read_all(fd_, message.data(), message.size());
  }

 private:
  LoopbackServer server_;
  int fd_ = -1;
  bool ok_ = false;
};

// Iteration time is the link's round trip; the TCP round trip of the same size
// runs beside it, and `ratio` is link / TCP.
void BM_RoundTripLinkVsTcp(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  LinkSession link;
  PlainClient plain(size);
  if (!link.ok() || !plain.ok()) {
    state.SkipWithError("loopback setup failed");
    return;
  }
  Bytes message(size, kEcho);
  Bytes reply(LINKWELL_MAX_MESSAGE);
  Bytes plain_message(size, kEcho);
  Clock::duration link_total{};
  Clock::duration tcp_total{};
  for (auto _ : state) {
    poll_codes();
    const auto t0 = Clock::now();
    network_send(kSlot, message.data(), static_cast<std::int32_t>(size));
    if (spin_recv(reply) != static_cast<std::int32_t>(size)) {
      state.SkipWithError("link lost the echo");
      break;
    }
    const auto t1 = Clock::now();
    if (!plain.round_trip(plain_message)) {
      state.SkipWithError("plain TCP lost the echo");
      break;
    }
    const auto t2 = Clock::now();
    link_total += t1 - t0;
    tcp_total += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  const double link_us = std::chrono::duration<double, std::micro>(link_total).count() / n;
  const double tcp_us = std::chrono::duration<double, std::micro>(tcp_total).count() / n;
  state.counters["link_us"] = link_us;
  state.counters["tcp_us"] = tcp_us;
  state.counters["ratio"] = tcp_us > 0 ? link_us / tcp_us : 0;
}
BENCHMARK(BM_RoundTripLinkVsTcp)->Arg(16)->Arg(256)->Arg(LINKWELL_MAX_MESSAGE)->UseManualTime();

void BM_PlainTcpRoundTrip(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  PlainClient plain(size);
  if (!plain.ok()) {
    state.SkipWithError("loopback setup failed");
    return;
  }
  Bytes message(size, kEcho);
  for (auto _ : state) {
    if (!plain.round_trip(message)) {
      state.SkipWithError("plain TCP lost the echo");
      break;
    }
  }
}
BENCHMARK(BM_PlainTcpRoundTrip)->Arg(16)->Arg(256)->Arg(LINKWELL_MAX_MESSAGE)->UseRealTime();

// Client to server: a batch of messages, then one report the server answers.
void BM_LinkOneWayMessages(benchmark::State& state) {
  constexpr int kBatch = 1000;
  const auto size = static_cast<std::size_t>(state.range(0));
  LinkSession link;
  if (!link.ok()) {
    state.SkipWithError("loopback setup failed");
    return;
  }
  Bytes message(size, kCount);
  const Bytes report{kReport};
  Bytes reply(LINKWELL_MAX_MESSAGE);
  for (auto _ : state) {
    poll_codes();
    for (int i = 0; i < kBatch; ++i) network_send(kSlot, message.data(), static_cast<std::int32_t>(size));
    network_send(kSlot, report.data(), 1);
    if (spin_recv(reply) != 8 || wire::decode_u64(std::span(reply).first(8)) != kBatch) {
      state.SkipWithError("server counted a different number of messages");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_LinkOneWayMessages)->Arg(16)->Arg(256)->Arg(LINKWELL_MAX_MESSAGE)->UseRealTime();

}  // namespace
