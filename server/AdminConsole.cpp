#include "server/AdminConsole.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace poromina::server {
namespace {

using asio::local::stream_protocol;

// An operator types one line; a peer that sends nothing is not waited for.
constexpr std::chrono::seconds kRequestTime{5};

// A Unix socket's path must fit sockaddr_un.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un{}.sun_path) - 1;

// Whether a server still answers on the socket file.
bool someone_listens(const std::filesystem::path& path) {
  asio::io_context io;
  stream_protocol::socket probe(io);
  asio::error_code ec;
  probe.connect(stream_protocol::endpoint(path.string()), ec);
  return !ec;
}

}  // namespace

AdminConsole::AdminConsole(std::filesystem::path path, AdminHost& host, Logger& log)
    : path_(std::move(path)), host_(host), log_(log) {}

std::unique_ptr<AdminConsole> AdminConsole::start(const std::filesystem::path& socket_path, AdminHost& host,
                                                  Logger& log, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::unique_ptr<AdminConsole> {
    if (error) *error = "admin socket " + socket_path.string() + ": " + why;
    return nullptr;
  };
  if (socket_path.string().size() > kMaxSocketPath) {
    return fail("the path is longer than " + std::to_string(kMaxSocketPath) + " bytes; use a shorter data folder");
  }
  std::error_code fs_error;
  const auto status = std::filesystem::symlink_status(socket_path, fs_error);
  if (std::filesystem::exists(status)) {
    if (!std::filesystem::is_socket(status)) return fail("exists and is not a socket; not replaced");
    if (someone_listens(socket_path)) return fail("another server answers on it");
    std::filesystem::remove(socket_path, fs_error);
  }
  std::unique_ptr<AdminConsole> console(new AdminConsole(socket_path, host, log));
  asio::error_code ec;
  auto& acceptor = console->acceptor_;
  acceptor.open(stream_protocol(), ec);
  if (!ec) acceptor.bind(stream_protocol::endpoint(socket_path.string()), ec);
  if (ec) return fail(ec.message());
  // No peer can connect before listen(): the mode is right before anyone may.
  if (::chmod(socket_path.c_str(), S_IRUSR | S_IWUSR) != 0) {
    const std::string why = std::strerror(errno);
    std::filesystem::remove(socket_path, fs_error);
    return fail("cannot set its mode to 0600: " + why);
  }
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::filesystem::remove(socket_path, fs_error);
    return fail(ec.message());
  }
  asio::co_spawn(console->io_, console->accept_loop(), asio::detached);
  console->thread_ = std::thread([raw = console.get()] { raw->io_.run(); });
  log.log("admin: console on " + socket_path.string());
  return console;
}

AdminConsole::~AdminConsole() {
  asio::post(io_, [this] {
    asio::error_code ignored;
    acceptor_.close(ignored);
  });
  io_.stop();
  if (thread_.joinable()) thread_.join();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void AdminConsole::post(std::function<void()> work) { asio::post(io_, std::move(work)); }

asio::awaitable<void> AdminConsole::accept_loop() {
  for (;;) {
    asio::error_code ec;
    stream_protocol::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
    if (ec) continue;
    // One at a time: an answer may change what the next one sees.
    co_await serve(std::move(socket));
  }
}

bool AdminConsole::peer_allowed(stream_protocol::socket& socket, std::string& who) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    who = "a peer whose user cannot be read";
    return false;
  }
  who = "uid " + std::to_string(peer.uid) + " (pid " + std::to_string(peer.pid) + ")";
  return peer.uid == geteuid() || peer.uid == 0;
}

asio::awaitable<void> AdminConsole::serve(stream_protocol::socket socket) {
  // The whole line within the time, or nothing is done. The timer's handler
  // may already be queued when the line comes: it finds the flag down then.
  auto waiting = std::make_shared<bool>(true);
  asio::steady_timer limit(io_);
  limit.expires_after(kRequestTime);
  limit.async_wait([&socket, waiting](const asio::error_code& e) {
    if (!e && *waiting) socket.cancel();
  });
  // Read before any answer, even a refusal: a socket closed with the
  // request unread would reset the connection and lose the answer.
  std::string line;
  asio::error_code ec;
  co_await asio::async_read_until(socket, asio::dynamic_buffer(line, kMaxAdminRequest + 1), '\n',
                                  asio::redirect_error(asio::use_awaitable, ec));
  *waiting = false;
  limit.cancel();
  std::string reply;
  std::string who;
  if (!peer_allowed(socket, who)) {
    log_.warn("admin: refused " + who + ": not this server's user or root");
    reply = "error: the console is for this server's own user or root\n";
  } else if (ec) {
    reply = ec == asio::error::not_found ? "usage: request longer than " + std::to_string(kMaxAdminRequest) + " bytes\n"
                                         : "usage: no whole request line in time\n";
  } else {
    std::string why;
    const auto request = parse_admin_request(line.substr(0, line.find('\n')), &why);
    reply = request ? host_.answer(*request) : "usage: " + why + "\n" + admin_commands_text();
  }
  if (!reply.empty() && reply.back() != '\n') reply += '\n';
  asio::write(socket, asio::buffer(reply), ec);
  socket.shutdown(stream_protocol::socket::shutdown_send, ec);
}

}  // namespace poromina::server
