#include "server/StatusGate.h"

#include <array>
#include <string_view>
#include <vector>

namespace poromina::server {
namespace {

constexpr std::size_t kMaxRequestHead = 16 * 1024;
constexpr std::chrono::seconds kRefusedLogEvery{5};

auto into(asio::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

std::string address_of(const asio::ip::tcp::socket& socket) {
  asio::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  return ec ? std::string("unknown") : remote.address().to_string();
}

bool head_complete(const std::vector<std::uint8_t>& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find("\r\n\r\n") != std::string_view::npos;
}

}  // namespace

// One client connection and its twin toward the HTTP server.
class StatusGate::Passage : public std::enable_shared_from_this<Passage> {
 public:
  Passage(StatusGate& gate, asio::ip::tcp::socket client, std::string address)
      : gate_(gate),
        client_(std::move(client)),
        upstream_(client_.get_executor()),
        deadline_(client_.get_executor()),
        address_(std::move(address)) {}

  ~Passage() { gate_.left(address_); }

  void start() {
    auto self = shared_from_this();
    deadline_.expires_after(gate_.rules_.connection_time);
    deadline_.async_wait([self](const asio::error_code& ec) {
      if (!ec) self->close();
    });
    asio::co_spawn(client_.get_executor(), run(self), asio::detached);
  }

 private:
  asio::awaitable<void> run(std::shared_ptr<Passage> self) {  // self: alive until the pumps hold it
    std::vector<std::uint8_t> head;
    if (gate_.rules_.wait_for_request_head && !co_await read_head(head)) {
      close();
      co_return;
    }
    asio::error_code ec;
    const asio::ip::tcp::endpoint upstream(asio::ip::make_address_v4("127.0.0.1"), gate_.upstream_port_);
    co_await upstream_.async_connect(upstream, into(ec));
    if (!ec && !head.empty()) co_await asio::async_write(upstream_, asio::buffer(head), into(ec));
    if (ec) {
      close();
      co_return;
    }
    asio::co_spawn(client_.get_executor(), pump(self, client_, upstream_), asio::detached);
    asio::co_spawn(client_.get_executor(), pump(self, upstream_, client_), asio::detached);
  }

  asio::awaitable<bool> read_head(std::vector<std::uint8_t>& head) {
    std::array<std::uint8_t, 2048> chunk{};
    while (!head_complete(head)) {
      asio::error_code ec;
      const std::size_t n = co_await client_.async_read_some(asio::buffer(chunk), into(ec));
      if (ec || head.size() + n > kMaxRequestHead) co_return false;
      head.insert(head.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    co_return true;
  }

  // One direction; the passage ends when both have.
  asio::awaitable<void> pump([[maybe_unused]] std::shared_ptr<Passage> self, asio::ip::tcp::socket& from, asio::ip::tcp::socket& to) {
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
      asio::error_code ec;
      const std::size_t n = co_await from.async_read_some(asio::buffer(chunk), into(ec));
      if (!ec) co_await asio::async_write(to, asio::buffer(chunk.data(), n), into(ec));
      if (ec) break;
    }
    asio::error_code ignored;
    to.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    if (++directions_done_ == 2) close();
  }

  void close() {
    asio::error_code ignored;
    client_.close(ignored);
    upstream_.close(ignored);
    deadline_.cancel();
  }

  StatusGate& gate_;
  asio::ip::tcp::socket client_;
  asio::ip::tcp::socket upstream_;
  asio::steady_timer deadline_;
  std::string address_;
  int directions_done_ = 0;
};

StatusGate::StatusGate(std::uint16_t upstream_port, GateRules rules, Logger& log)
    : upstream_port_(upstream_port), rules_(rules), log_(log) {}

std::unique_ptr<StatusGate> StatusGate::start(const Endpoint& listen, std::uint16_t upstream_port, GateRules rules,
                                              Logger& log, std::string* error) {
  std::unique_ptr<StatusGate> gate(new StatusGate(upstream_port, rules, log));
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(gate->io_);
  const auto found = resolver.resolve(listen.host, std::to_string(listen.port), asio::ip::tcp::resolver::passive, ec);
  if (!ec && found.empty()) ec = asio::error::host_not_found;
  if (!ec) gate->acceptor_.open(found.begin()->endpoint().protocol(), ec);
  if (!ec) gate->acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) gate->acceptor_.bind(found.begin()->endpoint(), ec);
  if (!ec) gate->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot listen for HTTP on " + to_string(listen) + ": " + ec.message();
    return nullptr;
  }
  gate->port_ = gate->acceptor_.local_endpoint().port();
  asio::co_spawn(gate->io_, gate->accept_loop(), asio::detached);
  gate->thread_ = std::thread([g = gate.get()] { g->io_.run(); });
  return gate;
}

StatusGate::~StatusGate() { stop(); }

void StatusGate::stop() {
  if (!thread_.joinable()) return;
  io_.stop();
  thread_.join();
}

asio::awaitable<void> StatusGate::accept_loop() {
  asio::steady_timer pause(io_);
  for (;;) {
    asio::error_code ec;
    asio::ip::tcp::socket socket = co_await acceptor_.async_accept(into(ec));
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) {
      // Out of descriptors and the like: wait instead of spinning.
      pause.expires_after(std::chrono::milliseconds(100));
      co_await pause.async_wait(into(ec));
      continue;
    }
    std::string address = address_of(socket);
    if (!let_in(address)) continue;  // the socket closes here
    std::make_shared<Passage>(*this, std::move(socket), std::move(address))->start();
  }
}

bool StatusGate::let_in(const std::string& address) {
  if (open_ >= rules_.max_connections) {
    note_refused("status: refused connections: " + std::to_string(open_) + " open");
    return false;
  }
  std::size_t& held = per_address_[address];
  if (held >= rules_.connections_per_address) {
    note_refused("status: refused connections from " + address + ": it holds " + std::to_string(held));
    return false;
  }
  ++held;
  ++open_;
  return true;
}

void StatusGate::left(const std::string& address) {
  --open_;
  const auto found = per_address_.find(address);
  if (found != per_address_.end() && --found->second == 0) per_address_.erase(found);
}

void StatusGate::note_refused(const std::string& why) {
  ++refused_;
  const auto now = std::chrono::steady_clock::now();
  if (now - refused_logged_at_ < kRefusedLogEvery) return;
  log_.log(why + " (" + std::to_string(refused_) + " refused in the last " +
           std::to_string(kRefusedLogEvery.count()) + " s)");
  refused_ = 0;
  refused_logged_at_ = now;
}

}  // namespace poromina::server
