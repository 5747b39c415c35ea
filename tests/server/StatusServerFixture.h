#pragma once
// A status server on a free loopback port for the tests of what it answers,
// and the status file fetched as a phone fetches it.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/Logger.h"
#include "server/StatusHttpServer.h"

namespace poromina::server {

class StatusServerFixture : public ::testing::Test {
 protected:
  void start(StatusConfig config) {
    config.listen = Endpoint{"127.0.0.1", 0};
    std::string error;
    http_ = StatusHttpServer::start(config, board_, std::nullopt, log_, &error);
    ASSERT_TRUE(http_) << error;
  }
  // The status file, or an empty string when it did not come whole in time.
  std::string fetch(std::chrono::seconds limit) {
    httplib::Client client("127.0.0.1", http_->port());
    client.set_connection_timeout(limit);
    client.set_read_timeout(limit);
    const auto result = client.Get(kStatusPath);
    return result && result->status == 200 ? result->body : std::string();
  }

  StatusBoard board_{false, "127.0.0.1", 7000};
  Logger log_{[](std::string_view) {}};
  std::unique_ptr<StatusHttpServer> http_;
};

}  // namespace poromina::server
