// Drill: one hostile peer at a time on each of the server's open ports (the
// link over TCP, the WebSocket listener, the page and status file on the
// status port), against the real poromina-server, while a good player on
// 127.0.0.2 logs in again and again and fetches the status file. Each case
// is cut or refused as its bound says, and the good player keeps being
// welcomed. The server's peak memory, its CPU time, what its log grew by
// and the good player's latencies are printed per case for the record; only
// generous bounds are asserted, never times. POROMINA_DRILL_SERVER_EXE names
// another build's server (a release one) to take the figures from.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "linkwell/wire/Frame.h"
#include "tests/drills/DrillServer.h"
#include "tests/drills/ProcessMemory.h"
#include "tests/support/TempFolder.h"

namespace poromina::drills {
namespace {

using namespace std::chrono_literals;
namespace wire = linkwell::wire;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kHostile = "127.0.0.1";
constexpr const char* kGood = "127.0.0.2";
constexpr auto kCutCeiling = 30s;  // a bound that holds cuts long before this
// What one hostile case may add to the server's peak, far above what the
// bounds allow and far below what the unbounded faults took (hundreds of MiB).
constexpr std::uint64_t kGrowthLimitKib = 64 * 1024;

std::string guid_of(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}
// The good player's guid: its log lines carry "11111111...".
const std::string kGoodGuid = "11111111-0000-4000-8000-000000000001";

// --- sockets -----------------------------------------------------------------

void send_all(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
}
void send_all(int fd, const Bytes& bytes) { send_all(fd, bytes.data(), bytes.size()); }
void send_all(int fd, const std::string& text) { send_all(fd, text.data(), text.size()); }

// What arrives until the peer closes or `limit` passes; `closed` says which.
std::string read_until_closed(int fd, std::chrono::milliseconds limit, bool* closed = nullptr) {
  std::string out;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      return out;
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  if (closed) *closed = false;
  return out;
}

// Reads until `answered` says so, the server closes or `limit` passes: a
// generous limit costs nothing when the answer comes.
std::string read_until_answered(int fd, std::chrono::milliseconds limit,
                                const std::function<bool(const std::string&)>& answered) {
  std::string out;
  const auto deadline = Clock::now() + limit;
  while (!answered(out)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

// WELCOME 0 (02 00 | 02 | 00): let in.
bool has_welcome(const std::string& answer) {
  return answer.find(std::string("\x02\x00\x02\x00", 4)) != std::string::npos;
}

// A WELCOME with its result, whichever it is.
bool has_welcome_answer(const std::string& answer) {
  const auto at = answer.find(std::string("\x02\x00\x02", 3));
  return at != std::string::npos && answer.size() > at + 3;
}

// Streams zeros until the server stops taking them (or `most` went out):
// what it took.
std::uint64_t stream_until_refused(int fd, std::uint64_t most) {
  timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  static const std::vector<std::uint8_t> zeros(1 << 16, 0);
  std::uint64_t sent = 0;
  while (sent < most) {
    const ssize_t n = ::send(fd, zeros.data(), zeros.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::uint64_t>(n);
  }
  return sent;
}

// --- link frames and WebSocket messages, as a client makes them --------------

Bytes link_frame(wire::Kind kind, const Bytes& body) {
  Bytes out;
  wire::append_frame(out, kind, body);
  return out;
}
Bytes hello_frame(const std::string& guid) {
  return link_frame(wire::Kind::Hello, wire::encode_hello(wire::Hello{11, guid, "drill"}));
}

// A masked client frame (with a mask of zeros, which leaves the payload as
// it is) announcing `announced` bytes, or the payload's size.
Bytes ws_frame(int opcode, const Bytes& payload, bool fin = true, std::optional<std::uint64_t> announced = {}) {
  const std::uint64_t n = announced.value_or(payload.size());
  Bytes out{static_cast<std::uint8_t>((fin ? 0x80 : 0) | opcode)};
  if (n < 126) {
    out.push_back(static_cast<std::uint8_t>(0x80 | n));
  } else if (n < 65536) {
    out.insert(out.end(), {0x80 | 126, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  } else {
    out.push_back(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  }
  out.insert(out.end(), {0, 0, 0, 0});
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// An upgraded WebSocket from `source` (or one with a small window), or -1.
int ws_connect(std::uint16_t port, const char* source = kHostile, bool small_window = false) {
  const int fd = small_window ? connect_small_window(port) : connect_from(source, port);
  if (fd < 0) return -1;
  send_all(fd, std::string("GET /link HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  std::string head;
  const auto deadline = Clock::now() + 5s;
  while (head.find("\r\n\r\n") == std::string::npos && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char c = 0;
    if (::recv(fd, &c, 1, 0) != 1) break;
    head += c;
  }
  if (head.rfind("HTTP/1.1 101", 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The server's close message with 1002 is among `bytes`.
bool has_close_1002(const std::string& bytes) { return bytes.find("\x88\x02\x03\xea") != std::string::npos; }

// --- HTTP ------------------------------------------------------------------------

std::string http_get(std::uint16_t port, const std::string& path, const std::string& headers = "Host: x\r\n",
                     const char* source = kHostile) {
  const int fd = connect_from(source, port);
  if (fd < 0) return "";
  send_all(fd, "GET " + path + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n");
  std::string answer = read_until_closed(fd, 10s);
  ::close(fd);
  return answer;
}

// --- the good player -------------------------------------------------------------

// Logs in over TCP from 127.0.0.2 and fetches the status file, again and
// again, timing each, until stopped.
class GoodPlayer {
 public:
  GoodPlayer(std::uint16_t game_port, std::uint16_t http_port) : game_port_(game_port), http_port_(http_port) {}
  ~GoodPlayer() { stop(); }

  void start() {
    running_ = true;
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  // Welcomes, failures and the two latencies' 99th percentiles since the last call.
  struct Round {
    int welcomes = 0;
    int failures = 0;
    double welcome_p99_ms = 0;
    double status_p99_ms = 0;
  };
  Round take_round() {
    const std::lock_guard lock(mutex_);
    Round r;
    r.welcomes = static_cast<int>(welcome_ms_.size());
    r.failures = failures_;
    r.welcome_p99_ms = p99(welcome_ms_);
    r.status_p99_ms = p99(status_ms_);
    welcome_ms_.clear();
    status_ms_.clear();
    failures_ = 0;
    return r;
  }
  // Welcomes since the last take_round(), which it leaves for that call.
  int welcomes_pending() {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(welcome_ms_.size());
  }

 private:
  static double p99(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
  }

  void run() {
    while (running_) {
      const auto welcome = log_in();
      const auto status = fetch_status();
      const std::lock_guard lock(mutex_);
      if (welcome) welcome_ms_.push_back(*welcome);
      if (status) status_ms_.push_back(*status);
      if (!welcome || !status) ++failures_;
      std::this_thread::sleep_for(20ms);
    }
  }

  static double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

  std::optional<double> log_in() {
    const auto start = Clock::now();
    const int fd = connect_from(kGood, game_port_);
    if (fd < 0) return std::nullopt;
    send_all(fd, hello_frame(kGoodGuid));
    std::string got;
    std::optional<double> ms;
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline && !ms) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 500) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
      if (has_welcome(got)) ms = ms_since(start);
    }
    ::close(fd);
    return ms;
  }

  std::optional<double> fetch_status() {
    const auto start = Clock::now();
    const std::string answer = http_get(http_port_, "/minformation/mossbank11.txt", "Host: x\r\n", kGood);
    if (answer.rfind("HTTP/1.1 200", 0) != 0) return std::nullopt;
    return ms_since(start);
  }

  std::uint16_t game_port_;
  std::uint16_t http_port_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<double> welcome_ms_;
  std::vector<double> status_ms_;
  int failures_ = 0;
};

// --- the server as a process -------------------------------------------------------

std::uint64_t cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  std::uint64_t utime = 0;
  std::uint64_t stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return (utime + stime) * 1000 / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
}

// The peak counts from now on (the kernel's high-water mark, reset).
void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

std::uintmax_t file_size_or_zero(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

// Bytes the log grew by from `from` on, without the good player's lines.
std::uintmax_t hostile_log_bytes(const std::filesystem::path& file, std::uintmax_t from) {
  std::ifstream in(file);
  in.seekg(static_cast<std::streamoff>(from));
  std::uintmax_t bytes = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("11111111...") == std::string::npos && line.find("127.0.0.2") == std::string::npos) {
      bytes += line.size() + 1;
    }
  }
  return bytes;
}

// The page's files: the web build's when there is one, else stand-ins of about its size.
std::filesystem::path web_root(const std::filesystem::path& folder) {
  const std::filesystem::path built(POROMINA_WEB_ROOT);
  if (std::filesystem::exists(built / "poromina.wasm")) return built;
  const auto root = folder / "web-root";
  std::filesystem::create_directories(root);
  std::ofstream(root / "index.html") << "<!doctype html><title>Poromina</title>";
  std::string js;
  for (int i = 0; js.size() < 300 * 1024; ++i) js += "function f" + std::to_string(i) + "(a) { return a * " + std::to_string(i) + "; }\n";
  std::ofstream(root / "poromina.js") << js;
  std::string wasm("\0asm\x01\0\0\0", 8);
  for (std::uint32_t i = 0; wasm.size() < 960 * 1024; ++i) wasm += static_cast<char>((i * 2654435761u) >> 28);
  std::ofstream(root / "poromina.wasm", std::ios::binary) << wasm;
  return root;
}

struct Hostile {
  const char* name;
  // Runs the attack; returns a note for the figures line (what it took).
  std::function<std::string(DrillServer&)> attack;
};

// --- the cases -----------------------------------------------------------------------

std::string wrapped_length(DrillServer& server, bool after_hello) {
  const int fd = ws_connect(server.websocket_port());
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  if (after_hello) {
    send_all(fd, ws_frame(2, hello_frame(guid_of(2))));
    const std::string welcome = read_until_answered(fd, kCutCeiling, has_welcome);
    EXPECT_TRUE(has_welcome(welcome)) << "the attacker logged in first";
  }
  send_all(fd, ws_frame(2, {0x61}, false));
  send_all(fd, ws_frame(0, {}, true, ~std::uint64_t{0}));
  const std::uint64_t taken = stream_until_refused(fd, 512ull << 20);
  bool closed = false;
  const std::string rest = read_until_closed(fd, kCutCeiling, &closed);
  ::close(fd);
  EXPECT_TRUE(closed) << "the connection was not cut";
  EXPECT_TRUE(has_close_1002(rest)) << "no close 1002";
  EXPECT_LT(taken, 64ull << 20) << "the server took the stream";
  return "taken before the cut " + std::to_string(taken / 1024) + " KiB";
}

std::string ws_pings_never_read(DrillServer& server) {
  constexpr int kPeers = 30;
  std::vector<std::thread> peers;
  std::atomic<int> cut{0};
  std::atomic<std::uint64_t> taken{0};
  for (int i = 0; i < kPeers; ++i) {
    peers.emplace_back([&, peer = i] {
      const int fd = ws_connect(server.websocket_port(), kHostile, true);
      if (fd < 0) return;
      // Logged in, so that only not reading can cut it.
      send_all(fd, ws_frame(2, hello_frame(guid_of(500 + peer))));
      timeval limit{2, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      Bytes pings;
      for (int k = 0; k < 64; ++k) {
        const Bytes ping = ws_frame(9, Bytes(125, 0x70));
        pings.insert(pings.end(), ping.begin(), ping.end());
      }
      const auto deadline = Clock::now() + kCutCeiling;
      while (Clock::now() < deadline) {
        const ssize_t n = ::send(fd, pings.data(), pings.size(), MSG_NOSIGNAL);
        if (n <= 0) {
          // Cut; otherwise the server is only slow to take them.
          if (errno == EPIPE || errno == ECONNRESET) {
            ++cut;
            break;
          }
          continue;
        }
        taken += static_cast<std::uint64_t>(n);
      }
      ::close(fd);
    });
  }
  for (auto& t : peers) t.join();
  EXPECT_EQ(cut.load(), kPeers) << "peers that pinged without reading were not all cut";
  return std::to_string(cut.load()) + " of " + std::to_string(kPeers) + " cut, " +
         std::to_string(taken.load() >> 20) + " MiB of pings taken";
}

std::string ws_close_not_utf8(DrillServer& server) {
  const int fd = ws_connect(server.websocket_port());
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  send_all(fd, ws_frame(8, {0x03, 0xe8, 0xc3, 0x28}));
  const std::string answer = read_until_closed(fd, kCutCeiling);
  ::close(fd);
  EXPECT_TRUE(has_close_1002(answer));
  return has_close_1002(answer) ? "closed with 1002" : "not closed with 1002";
}

std::string hello_churn(DrillServer& server, bool websocket) {
  constexpr int kTries = 300;
  int refused = 0;
  for (int i = 0; i < kTries; ++i) {
    const int fd = websocket ? ws_connect(server.websocket_port()) : connect_from(kHostile, server.game_port());
    if (fd < 0) continue;
    const Bytes hello = hello_frame(guid_of(1000 + i + (websocket ? kTries : 0)));
    send_all(fd, websocket ? ws_frame(2, hello) : hello);
    // A refused one is closed at once; one let in is left once welcomed.
    const std::string answer = read_until_answered(fd, kCutCeiling, has_welcome_answer);
    refused += answer.find(std::string("\x02\x00\x02\x02", 4)) != std::string::npos ? 1 : 0;
    ::close(fd);
  }
  EXPECT_GT(refused, kTries / 2);
  return std::to_string(refused) + " of " + std::to_string(kTries) + " HELLOs refused as full";
}

std::string many_ranges(DrillServer& server) {
  std::string ranges = "Range: bytes=0-";
  for (int i = 1; i < 400; ++i) ranges += ",0-";
  std::vector<std::thread> askers;
  std::atomic<int> refused{0};
  for (int i = 0; i < 4; ++i) {
    askers.emplace_back([&] {
      for (int k = 0; k < 10; ++k) {
        const std::string answer = http_get(server.http_port(), "/poromina.wasm", "Host: x\r\n" + ranges + "\r\n");
        refused += answer.rfind("HTTP/1.1 416", 0) == 0 ? 1 : 0;
      }
    });
  }
  for (auto& t : askers) t.join();
  EXPECT_EQ(refused.load(), 40);
  return std::to_string(refused.load()) + " of 40 answered 416";
}

std::string compressed_page(DrillServer& server) {
  std::vector<std::thread> askers;
  std::atomic<int> brotli{0};
  for (int i = 0; i < 8; ++i) {
    askers.emplace_back([&] {
      for (int k = 0; k < 25; ++k) {
        const std::string answer = http_get(server.http_port(), "/poromina.js", "Host: x\r\nAccept-Encoding: gzip, deflate, br\r\n");
        brotli += answer.find("\r\nContent-Encoding: br\r\n") != std::string::npos ? 1 : 0;
      }
    });
  }
  for (auto& t : askers) t.join();
  EXPECT_EQ(brotli.load(), 200);
  const std::string wasm = http_get(server.http_port(), "/poromina.wasm", "Host: x\r\nAccept-Encoding: gzip\r\n");
  const auto body = wasm.find("\r\n\r\n");
  const std::size_t sent = body == std::string::npos ? 0 : wasm.size() - body - 4;
  return std::to_string(brotli.load()) + " of 200 sent as brotli; the wasm sent gzipped in " + std::to_string(sent / 1024) + " KiB";
}

std::string odd_requests(DrillServer& server) {
  const std::string nul = http_get(server.http_port(), "/index.html%00.png");
  EXPECT_EQ(nul.rfind("HTTP/1.1 404", 0), 0u) << nul.substr(0, 200);
  const std::string no_host = http_get(server.http_port(), "/index.html", "");
  EXPECT_EQ(no_host.rfind("HTTP/1.1 400", 0), 0u) << no_host.substr(0, 200);
  return "%00: " + nul.substr(9, 3) + ", no Host: " + no_host.substr(9, 3);
}

TEST(HostilePortsDrill, EachPortHoldsAgainstOneHostilePeerWhileAGoodPlayerIsServed) {
  // A sanitized server keeps what it frees for a while (256 MiB by default),
  // which would pass for growth: a small quarantine keeps the peak its own.
  const char* asan = std::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=8").c_str(), 1);
  testing::TempFolder folder("drill-hostile-ports");
  const auto root = web_root(folder.path());
  // 40 new players from one address, then no more: the cases that log in
  // take 31, the HELLO floods meet the bound.
  DrillServer server(folder.path(), "[game]\nwebsocket_listen = \"127.0.0.1:0\"\nnew_players_per_address_burst = 40\n"
                                    "new_players_per_address_per_minute = 0\n\n[status]\nweb_root = \"" +
                                        root.string() + "\"\n");
  ASSERT_TRUE(server.start()) << server.error();
  ASSERT_NE(server.websocket_port(), 0);
  GoodPlayer good(server.game_port(), server.http_port());
  good.start();
  std::this_thread::sleep_for(500ms);
  const GoodPlayer::Round quiet = good.take_round();
  // log B: what the log grew by, less the good player's own lines.
  std::printf("%-52s | %6s | peak +KiB | cpu ms | log B | welcomes | p99 welcome ms | p99 status ms | what\n", "case", "s");
  std::printf("%-52s | %6.1f | %9s | %6s | %5s | %8d | %14.1f | %13.1f | no attack\n", "(none)", 0.5, "-", "-", "-",
              quiet.welcomes, quiet.welcome_p99_ms, quiet.status_p99_ms);
  const Hostile cases[] = {
      {"ws: a fragment, then 2^64-1 announced, before HELLO", [](DrillServer& s) { return wrapped_length(s, false); }},
      {"ws: a fragment, then 2^64-1 announced, after HELLO", [](DrillServer& s) { return wrapped_length(s, true); }},
      {"ws: 30 players pinging, never reading", ws_pings_never_read},
      {"ws: a close whose reason is not UTF-8", ws_close_not_utf8},
      {"ws: 300 HELLOs of new players from one address", [](DrillServer& s) { return hello_churn(s, true); }},
      {"tcp: 300 HELLOs of new players from one address", [](DrillServer& s) { return hello_churn(s, false); }},
      {"http: 400 ranges of the wasm, 4 at once, 40 in all", many_ranges},
      {"http: the script with br, 8 at once, 200 in all", compressed_page},  // the first compresses
      {"http: the same again, all stored", compressed_page},
      {"http: %00 in the path, no Host", odd_requests},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = process_memory(server.pid());
    ASSERT_TRUE(before);
    reset_peak(server.pid());
    const std::uint64_t cpu_before = cpu_ms(server.pid());
    const std::uintmax_t log_before = file_size_or_zero(server.log_file());
    good.take_round();
    const auto started = Clock::now();
    const std::string note = c.attack(server);
    std::this_thread::sleep_for(300ms);  // the good player gets a turn after the attack too
    const auto after = process_memory(server.pid());
    ASSERT_TRUE(after) << "the server is gone";
    // A busy machine may take longer than the attack to log the good player in.
    const auto welcome_deadline = Clock::now() + 30s;
    while (good.welcomes_pending() == 0 && Clock::now() < welcome_deadline) std::this_thread::sleep_for(20ms);
    const GoodPlayer::Round round = good.take_round();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const std::uint64_t growth = after->peak_kib > before->resident_kib ? after->peak_kib - before->resident_kib : 0;
    std::printf("%-52s | %6.1f | %9llu | %6llu | %5llu | %8d | %14.1f | %13.1f | %s\n", c.name, seconds,
                static_cast<unsigned long long>(growth),
                static_cast<unsigned long long>(cpu_ms(server.pid()) - cpu_before),
                static_cast<unsigned long long>(hostile_log_bytes(server.log_file(), log_before)), round.welcomes,
                round.welcome_p99_ms, round.status_p99_ms, note.c_str());
    std::fflush(stdout);
    EXPECT_LT(growth, kGrowthLimitKib);
    EXPECT_GT(round.welcomes, 0) << "the good player was not welcomed during or after the attack";
  }
  good.stop();
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.log();
}

}  // namespace
}  // namespace poromina::drills
