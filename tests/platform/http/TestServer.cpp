/*
 * Runs an httplib server on a background thread for a test, and reserves a loopback port that
 * refuses connections. start() binds before it launches the thread, so url() has a real port once
 * start() succeeds. The destructor first wakes handlers waiting in hold(), then stops the server
 * and joins its thread.
 */
#include "tests/platform/http/TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cassert>

namespace poromina::platform::testing {

TestServer::TestServer(std::unique_ptr<httplib::Server> server, bool tls) : server_(std::move(server)), tls_(tls) {
  assert(server_ != nullptr);
  // Bounds shutdown if a client leaves a kept-alive connection open.
  server_->set_keep_alive_timeout(1);
}

bool TestServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the loop runs would be lost and the join would hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TestServer::~TestServer() {
  {
    // Setting the flag under the mutex keeps a handler that has just tested it from missing the
    // notification.
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  released_changed_.notify_all();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string TestServer::url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestServer::hold(std::chrono::milliseconds at_most) {
  std::unique_lock lock(mutex_);
  // The predicate is tested before waiting, so a call made after the release returns at once.
  released_changed_.wait_for(lock, at_most, [this] { return released_; });
}

RefusingPort::RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (socket_ >= 0 && ::bind(socket_, generic, length) == 0 && ::getsockname(socket_, generic, &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
}

RefusingPort::~RefusingPort() {
  if (socket_ >= 0) ::close(socket_);
}

}  // namespace poromina::platform::testing
