/*
 * Runs a real redis-server for tests that need to crash, hang or restart it. The constructor fixes
 * the port and writes the config file, start() launches the server and polls it until it replies,
 * and the signal methods then act on the child held in child_. Port, folder and password outlive a
 * kill, so a later start() reloads the data that reached the disk.
 */
#include "tests/sharedworld/RedisProcess.h"

#include <asio.hpp>

#include <csignal>
#include <fstream>
#include <thread>

#include "server/RedisConnection.h"

namespace poromina::sharedworld {
namespace {

int free_loopback_port() {
  // Binding to port 0 makes the system pick an unused port; the probe closes on return, leaving it
  // for redis-server to bind.
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

}  // namespace

RedisProcess::RedisProcess(std::filesystem::path folder, std::string password, int replica_of)
    : folder_(std::move(folder)), password_(std::move(password)), port_(free_loopback_port()) {
  std::filesystem::create_directories(folder_);
  std::ofstream conf(folder_ / "redis.conf");
  // masterauth is what a replica sends to its primary, so both must be given the same password.
  if (!password_.empty()) conf << "requirepass " << password_ << "\nmasterauth " << password_ << "\n";
  if (replica_of != 0) conf << "replicaof 127.0.0.1 " << replica_of << "\n";
}

bool RedisProcess::start() {
  // The empty save rule turns snapshots off, leaving the append-only file as the sole source after
  // a restart.
  const std::vector<std::string> argv{REDIS_SERVER_EXE, (folder_ / "redis.conf").string(), "--port", std::to_string(port_), "--bind", "127.0.0.1",
                                      "--dir", folder_.string(), "--save", "", "--appendonly", "yes",
                                      "--appendfsync", "everysec", "--daemonize", "no", "--protected-mode", "yes"};
  child_ = e2e::ChildProcess::spawn(argv, folder_ / "redis.out", folder_ / "redis.err", &error_);
  if (!child_) return false;
  if (answers_ping(std::chrono::seconds(10))) return true;
  error_ = "redis-server did not answer in time:\n" + e2e::read_file(folder_ / "redis.out");
  return false;
}

void RedisProcess::kill() {
  if (!child_) return;
  child_->send_signal(SIGKILL);
  // Waits for the exit so that a following start() finds the port free.
  child_->wait_for(std::chrono::seconds(5));
  child_.reset();
}

void RedisProcess::freeze() {
  if (child_) child_->send_signal(SIGSTOP);
}

void RedisProcess::thaw() {
  if (child_) child_->send_signal(SIGCONT);
}

bool RedisProcess::answers_ping(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  server::RedisAddress address;
  address.port = port_;
  address.password = password_;
  // The deadline is checked between attempts, so the last one can run past it.
  while (std::chrono::steady_clock::now() < deadline) {
    std::string why;
    if (auto c = server::RedisConnection::open(address, std::chrono::milliseconds(500), &why)) {
      auto reply = c->command({"PING"}, &why);
      if (reply) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace poromina::sharedworld
