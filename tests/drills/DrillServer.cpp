#include "tests/drills/DrillServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace poromina::drills {

int connect_from(const char* source, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  remote.sin_port = htons(port);
  // The local port is left at 0, so the system picks one and the bind fixes only the source
  // address. It has to come before the connect, which would otherwise choose the address itself.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int connect_small_window(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

DrillServer::DrillServer(std::filesystem::path folder, std::string config)
    : folder_(std::move(folder)), config_(std::move(config)) {}

std::string DrillServer::status_url() const {
  // Until the first start has succeeded the port is still 0, so take the URL only after that.
  return "http://127.0.0.1:" + std::to_string(http_port_) + "/minformation/mossbank11.txt";
}

bool DrillServer::start() {
  const auto config_file = folder_ / "server.toml";
  std::ofstream(config_file) << config_;
  const auto log_file = folder_ / ("server-" + std::to_string(++runs_) + ".log");
  // Figures are taken from another build's server (a release one) when named.
  const char* other = std::getenv("POROMINA_DRILL_SERVER_EXE");
  const std::vector<std::string> argv{other != nullptr && *other != '\0' ? other : POROMINA_SERVER_EXE,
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
  if (game_port_ == 0 && !learn_ports(log_file)) {
    error_ = "the server did not say where it listens:\n" + e2e::read_file(log_file);
    return false;
  }
  return true;
}

// The first start takes any free ports (a port picked and released by the
// test could be taken by another test's connection before the server binds
// it); restarts keep them, so clients find the server again.
bool DrillServer::learn_ports(const std::filesystem::path& log_file) {
  const auto game = e2e::wait_for_line(log_file, "game: listening on 127.0.0.1:", kStartLimit);
  const auto http = e2e::wait_for_line(log_file, "status: serving HTTP at http://127.0.0.1:", kStartLimit);
  if (!game || !http) return false;
  game_port_ = static_cast<std::uint16_t>(std::stoi(*game));
  http_port_ = static_cast<std::uint16_t>(std::stoi(*http));
  if (config_.find("websocket_listen") != std::string::npos) {
    const auto ws = e2e::wait_for_line(log_file, "WebSocket (ws) listening on 127.0.0.1:", kStartLimit);
    if (!ws) return false;
    websocket_port_ = static_cast<std::uint16_t>(std::stoi(*ws));
  }
  return game_port_ != 0 && http_port_ != 0;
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
  // Logs are numbered from 1, and start() counts before it spawns, so a run that never came to
  // serve has its place here too.
  for (int run = 1; run <= runs_; ++run) all += e2e::read_file(folder_ / ("server-" + std::to_string(run) + ".log"));
  return all;
}

}  // namespace poromina::drills
