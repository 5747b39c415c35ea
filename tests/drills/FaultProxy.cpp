/*
 * Accepts connections on a loopback port and joins each to a new connection to the upstream port,
 * with one coroutine copying each direction. The coroutines run on the proxy's single thread;
 * commands reach them through atomics, or as work posted to that thread. When either side ends,
 * both sockets of the pair are closed.
 */
#include "tests/drills/FaultProxy.h"

#include <array>

namespace poromina::drills {
namespace {

auto into(asio::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

}  // namespace

// The coroutines own the pair and the proxy's list only watches it, so a pair goes away when its
// last pump ends.
struct FaultProxy::Pair {
  explicit Pair(asio::ip::tcp::socket c) : client(std::move(c)), server(client.get_executor()) {}
  void close() {
    asio::error_code ignored;
    client.close(ignored);
    server.close(ignored);
  }
  asio::ip::tcp::socket client;
  asio::ip::tcp::socket server;
};

FaultProxy::FaultProxy() {
  const asio::ip::tcp::endpoint here(asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(here.protocol());
  acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  acceptor_.bind(here);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  // Spawned before the thread starts, because run() returns at once when the context has no work.
  asio::co_spawn(io_, accept_loop(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

FaultProxy::~FaultProxy() {
  io_.stop();  // the sockets close as the context lets go of them
  thread_.join();
}

void FaultProxy::cut() {
  // The list belongs to the proxy's thread, so the closing is posted there; cut() can return
  // before it has happened.
  asio::post(io_, [this] {
    for (auto& weak : pairs_) {
      if (auto pair = weak.lock()) pair->close();
    }
    pairs_.clear();
  });
}

asio::awaitable<void> FaultProxy::accept_loop() {
  for (;;) {
    asio::error_code ec;
    asio::ip::tcp::socket socket = co_await acceptor_.async_accept(into(ec));
    if (ec) co_return;
    ++accepted_;
    auto pair = std::make_shared<Pair>(std::move(socket));
    std::erase_if(pairs_, [](const auto& weak) { return weak.expired(); });
    pairs_.push_back(pair);
    asio::co_spawn(io_, run_pair(pair), asio::detached);
  }
}

asio::awaitable<void> FaultProxy::run_pair(std::shared_ptr<Pair> pair) {
  asio::error_code ec;
  // Read once for each connection: a new upstream port applies to later connections and leaves
  // open ones alone.
  const asio::ip::tcp::endpoint upstream(asio::ip::make_address("127.0.0.1"), upstream_port_.load());
  co_await pair->server.async_connect(upstream, into(ec));
  if (ec) {
    pair->close();
    co_return;
  }
  asio::co_spawn(io_, pump(pair, pair->client, pair->server), asio::detached);
  asio::co_spawn(io_, pump(pair, pair->server, pair->client), asio::detached);
}

// One direction. Held bytes stay in `chunk`; behind them TCP holds the rest.
asio::awaitable<void> FaultProxy::pump(std::shared_ptr<Pair> pair, asio::ip::tcp::socket& from,
                                       asio::ip::tcp::socket& to) {
  std::array<std::uint8_t, 16384> chunk{};
  asio::steady_timer wait(io_);
  for (;;) {
    asio::error_code ec;
    const std::size_t n = co_await from.async_read_some(asio::buffer(chunk), into(ec));
    if (ec) break;
    // The wait is per chunk and nothing is read meanwhile: at 100 ms, two chunks already queued
    // leave after about 100 and 200 ms.
    if (const int ms = delay_ms_.load(); ms > 0) {
      wait.expires_after(std::chrono::milliseconds(ms));
      co_await wait.async_wait(into(ec));
    }
    // A cut during a hold closes the target, which ends this loop; the write below then fails and
    // ends the pump.
    while (holding_ && to.is_open()) {
      wait.expires_after(std::chrono::milliseconds(10));
      co_await wait.async_wait(into(ec));
    }
    co_await asio::async_write(to, asio::buffer(chunk.data(), n), into(ec));
    if (ec) break;
  }
  pair->close();  // either side gone: so is the other, as with a real break
}

}  // namespace poromina::drills
