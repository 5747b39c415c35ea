#pragma once
// A server run in this process on loopback ports for socket-level tests:
// its log kept line by line, players joined over real sockets.

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/EmbeddedServer.h"
#include "tests/server/TestClient.h"
#include "tests/server/TestSupport.h"

namespace poromina::server::test {

class LoopbackServerFixture : public ::testing::Test {
 protected:
  void start(const ServerConfig& config) {
    std::string error;
    server_ = EmbeddedServer::start(config, &error, [this](std::string_view line) {
      const std::lock_guard lock(log_mutex_);
      log_.emplace_back(line);
    });
    ASSERT_TRUE(server_) << error;
  }

  std::unique_ptr<TestClient> client(int receive_buffer = 0) {
    return std::make_unique<TestClient>(server_->game_port(), receive_buffer);
  }
  std::unique_ptr<TestClient> player(int n, int receive_buffer = 0) {
    auto c = client(receive_buffer);
    EXPECT_TRUE(c->join(guid(n), "player" + std::to_string(n)));
    return c;
  }

  // A log line holding every part. Lines are written on the server's
  // thread, so wait a little for them.
  bool logged(std::initializer_list<std::string> parts, std::chrono::milliseconds wait = TestClient::kWait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
      {
        const std::lock_guard lock(log_mutex_);
        for (const auto& line : log_) {
          bool all = true;
          for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
          if (all) return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  TempDir dir_;
  std::mutex log_mutex_;  // the server writes its log from its own threads
  std::vector<std::string> log_;
  std::unique_ptr<EmbeddedServer> server_;
};

}  // namespace poromina::server::test
