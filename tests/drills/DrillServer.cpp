#include "tests/drills/DrillServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace poromina::drills {

std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

int connect_from(const char* source, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  remote.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

DrillServer::DrillServer(std::filesystem::path folder, std::string config)
    : folder_(std::move(folder)), config_(std::move(config)), game_port_(free_port()), http_port_(free_port()) {}

std::string DrillServer::status_url() const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + "/minformation/mossbank11.txt";
}

bool DrillServer::start() {
  const auto config_file = folder_ / "server.toml";
  std::ofstream(config_file) << config_;
  const auto log_file = folder_ / ("server-" + std::to_string(++runs_) + ".log");
  const std::vector<std::string> argv{POROMINA_SERVER_EXE,
                                      "--listen",
                                      "127.0.0.1:" + std::to_string(game_port_),
                                      "--http",
                                      "127.0.0.1:" + std::to_string(http_port_),
                                      "--data-dir",
                                      (folder_ / "world").string(),
                                      "--config",
                                      config_file.string()};
  child_ = e2e::ChildProcess::spawn(argv, folder_ / "server.out", log_file, &error_);
  if (!child_) return false;
  if (!e2e::wait_for_line(log_file, "status: serving HTTP at ", kStartLimit)) {
    error_ = "the server did not start serving in time:\n" + e2e::read_file(log_file);
    return false;
  }
  return true;
}

void DrillServer::kill_hard() {
  if (!child_) return;
  child_->send_signal(SIGKILL);
  child_->wait_for(std::chrono::seconds(10));
}

std::optional<int> DrillServer::stop(int signal_number, std::chrono::milliseconds limit) {
  if (!child_) return std::nullopt;
  child_->send_signal(signal_number);
  return child_->wait_for(limit);
}

std::string DrillServer::log() const {
  std::string all;
  for (int run = 1; run <= runs_; ++run) all += e2e::read_file(folder_ / ("server-" + std::to_string(run) + ".log"));
  return all;
}

}  // namespace poromina::drills
