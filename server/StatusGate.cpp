#include "server/StatusGate.h"

#include <array>
#include <string_view>
#include <vector>

#include "server/RequestHead.h"
#include "server/TlsContext.h"

namespace poromina::server {
namespace {

constexpr std::size_t kMaxRequestHead = 16 * 1024;
constexpr std::chrono::seconds kRefusedLogEvery{5};
constexpr std::chrono::seconds kTlsCloseTime{1};

auto into(asio::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

std::string address_of(const asio::ip::tcp::socket& socket) {
  asio::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  return ec ? std::string("unknown") : remote.address().to_string();
}

// The head, up to and including its blank line, once it is all there.
std::optional<std::string_view> complete_head(const std::vector<std::uint8_t>& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto end = text.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(0, end + 4);
}

bool out_of_descriptors(const asio::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system;
}

}  // namespace

// One client connection and its twin toward the HTTP server.
class StatusGate::Passage : public std::enable_shared_from_this<Passage> {
 public:
  Passage(StatusGate& gate, asio::ip::tcp::socket client, std::string address, std::uint64_t id)
      : gate_(gate),
        client_(std::move(client)),
        upstream_(client_.get_executor()),
        deadline_(client_.get_executor()),
        address_(std::move(address)),
        id_(id) {
    if (gate_.tls_) tls_.emplace(client_, *gate_.tls_);
  }

  ~Passage() {
    gate_.waiting_.erase(id_);
    if (giving_way_) --gate_.giving_way_;
    gate_.left(address_);
  }

  void start() {
    auto self = shared_from_this();
    gate_.waiting_.emplace(id_, self);
    deadline_.expires_after(gate_.rules_.connection_time);
    deadline_.async_wait([self](const asio::error_code& ec) {
      if (!ec) self->close();
    });
    asio::co_spawn(client_.get_executor(), run(self), asio::detached);
  }

  void close() {
    asio::error_code ignored;
    client_.close(ignored);
    upstream_.close(ignored);
    deadline_.cancel();
  }

  // Closed for a newcomer: its place counts as free from now on, though the
  // passage itself goes only once its coroutines have seen the close.
  void give_way() {
    if (giving_way_) return;
    giving_way_ = true;
    ++gate_.giving_way_;
    close();
  }

 private:
  // `self` keeps the passage alive to the end of its answer.
  asio::awaitable<void> run([[maybe_unused]] std::shared_ptr<Passage> self) {
    std::vector<std::uint8_t> head;
    if (!co_await handshake() || !co_await read_head(head)) {
      close();
      co_return;
    }
    gate_.waiting_.erase(id_);  // a whole request: from now on it is served, not pushed out
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    const HeadVerdict verdict = check_request_head(text);
    if (verdict != HeadVerdict::Pass) {
      asio::error_code ec;
      const std::string_view answer = refusal_for(verdict);
      co_await write_to_client(asio::buffer(answer.data(), answer.size()), ec);
      co_await finish_client();
      co_return;
    }
    asio::error_code ec;
    const asio::ip::tcp::endpoint upstream(asio::ip::make_address_v4("127.0.0.1"), gate_.upstream_port_);
    co_await upstream_.async_connect(upstream, into(ec));
    // The worker has the whole request at once and nothing more is sent to it
    // (a half-close would make it think the client gone): it answers and is free.
    if (!ec) co_await asio::async_write(upstream_, asio::buffer(head), into(ec));
    if (ec) {
      close();
      co_return;
    }
    co_await answer_to_client();
  }

  // Over TLS the gate, not a worker, waits for a client that is slow to
  // begin, and for no longer than the handshake time.
  asio::awaitable<bool> handshake() {
    if (!tls_) co_return true;
    asio::steady_timer limit(client_.get_executor());
    limit.expires_after(std::min(gate_.rules_.handshake_time, gate_.rules_.connection_time));
    limit.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
      if (auto p = weak.lock(); p && !ec) p->close();
    });
    asio::error_code ec;
    co_await tls_->async_handshake(asio::ssl::stream_base::server, into(ec));
    limit.cancel();
    co_return !ec;
  }

  // Only the head is kept: bytes after it (a pipelined request) are not passed on.
  asio::awaitable<bool> read_head(std::vector<std::uint8_t>& head) {
    std::array<std::uint8_t, 2048> chunk{};
    while (!complete_head(head)) {
      asio::error_code ec;
      const std::size_t n = co_await read_from_client(asio::buffer(chunk), ec);
      if (ec || head.size() + n > kMaxRequestHead) co_return false;
      head.insert(head.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    head.resize(complete_head(head)->size());
    co_return true;
  }

  asio::awaitable<void> answer_to_client() {
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
      asio::error_code ec;
      const std::size_t n = co_await upstream_.async_read_some(asio::buffer(chunk), into(ec));
      if (!ec) co_await write_to_client(asio::buffer(chunk.data(), n), ec);
      if (ec) break;
    }
    co_await finish_client();
  }

  asio::awaitable<std::size_t> read_from_client(asio::mutable_buffer buffer, asio::error_code& ec) {
    if (tls_) co_return co_await tls_->async_read_some(buffer, into(ec));
    co_return co_await client_.async_read_some(buffer, into(ec));
  }

  asio::awaitable<void> write_to_client(asio::const_buffer buffer, asio::error_code& ec) {
    if (tls_) {
      co_await asio::async_write(*tls_, buffer, into(ec));
    } else {
      co_await asio::async_write(client_, buffer, into(ec));
    }
  }

  // The answer is all out: say so, then close. A TLS client has a moment
  // to answer the close, not the connection's whole time.
  asio::awaitable<void> finish_client() {
    asio::error_code ec;
    if (tls_) {
      asio::steady_timer limit(client_.get_executor());
      limit.expires_after(kTlsCloseTime);
      limit.async_wait([weak = weak_from_this()](const asio::error_code& e) {
        if (auto p = weak.lock(); p && !e) p->close();
      });
      co_await tls_->async_shutdown(into(ec));
    }
    client_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    close();
  }

  StatusGate& gate_;
  asio::ip::tcp::socket client_;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls_;
  asio::ip::tcp::socket upstream_;
  asio::steady_timer deadline_;
  std::string address_;
  std::uint64_t id_ = 0;
  bool giving_way_ = false;
};

StatusGate::StatusGate(std::uint16_t upstream_port, GateRules rules, Logger& log)
    : upstream_port_(upstream_port), rules_(std::move(rules)), log_(log) {}

std::unique_ptr<StatusGate> StatusGate::start(const Endpoint& listen, std::uint16_t upstream_port, GateRules rules,
                                              Logger& log, std::string* error) {
  std::unique_ptr<StatusGate> gate(new StatusGate(upstream_port, std::move(rules), log));
  if (gate->rules_.tls()) {
    gate->tls_ = make_server_tls(gate->rules_.certificate_file, gate->rules_.private_key_file, error);
    if (!gate->tls_) return nullptr;
  }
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
    if (out_of_descriptors(ec) && make_room()) continue;
    if (ec) {
      // Out of descriptors and the like: wait instead of spinning.
      pause.expires_after(std::chrono::milliseconds(100));
      co_await pause.async_wait(into(ec));
      continue;
    }
    std::string address = address_of(socket);
    if (!let_in(address)) continue;  // the socket closes here
    std::make_shared<Passage>(*this, std::move(socket), std::move(address), next_id_++)->start();
  }
}

bool StatusGate::let_in(const std::string& address) {
  const auto held = per_address_.find(address);
  if (held != per_address_.end() && held->second >= rules_.connections_per_address) {
    note_refused("status: refused connections from " + address + ": it holds " + std::to_string(held->second));
    return false;
  }
  if (open_ - giving_way_ >= rules_.max_connections && !make_room()) {
    note_refused("status: refused connections: " + std::to_string(open_) + " open");
    return false;
  }
  ++per_address_[address];
  ++open_;
  return true;
}

// The oldest passage still in its handshake or head is closed; its place
// is free at once, as its socket is.
bool StatusGate::make_room() {
  while (!waiting_.empty()) {
    const auto oldest = waiting_.begin();
    const auto passage = oldest->second.lock();
    waiting_.erase(oldest);
    if (!passage) continue;
    passage->give_way();
    ++made_room_;
    note("status: closed a connection still without its request to make room");
    return true;
  }
  return false;
}

void StatusGate::left(const std::string& address) {
  --open_;
  const auto found = per_address_.find(address);
  if (found != per_address_.end() && --found->second == 0) per_address_.erase(found);
}

void StatusGate::note_refused(const std::string& why) {
  ++refused_;
  note(why);
}

void StatusGate::note(const std::string& why) {
  const auto now = std::chrono::steady_clock::now();
  if (now - refused_logged_at_ < kRefusedLogEvery) return;
  log_.log(why + " (" + std::to_string(refused_) + " refused, " + std::to_string(made_room_) +
           " slow ones closed to make room in the last " + std::to_string(kRefusedLogEvery.count()) + " s)");
  refused_ = 0;
  made_room_ = 0;
  refused_logged_at_ = now;
}

}  // namespace poromina::server
