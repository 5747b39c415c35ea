#pragma once
// A server run in this process on loopback ports for socket-level tests:
// its log kept line by line, players joined over real sockets.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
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

  TempDir dir_;
  std::mutex log_mutex_;  // the server writes its log from its own threads
  std::vector<std::string> log_;
  std::unique_ptr<EmbeddedServer> server_;
};

}  // namespace poromina::server::test
