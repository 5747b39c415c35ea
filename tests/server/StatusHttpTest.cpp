// The status file over HTTP and HTTPS, with a certificate made for the test.

#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

#include "server/EmbeddedServer.h"
#include "tests/server/TestCertificate.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;

const std::string kPath = "/minformation/mossbank11.txt";

class StatusHttpTest : public ::testing::Test {
 protected:
  // Only the data directory is set, inside the test's own temporary folder; everything else keeps
  // the defaults of ServerConfig.
  ServerConfig base_config() {
    ServerConfig c;
    c.data_dir = dir_.path() / "data";
    return c;
  }

  void start(const ServerConfig& config) {
    std::string error;
    server_ = EmbeddedServer::start(config, &error, [](std::string_view) {});
    ASSERT_TRUE(server_) << error;
  }

  std::string expected(bool maintenance) const {
    return std::string(maintenance ? "1" : "0") + "\n127.0.0.1\n" + std::to_string(server_->game_port()) + "\n";
  }

  // Declared before server_ and so destroyed after it: the server is gone before its data folder
  // is removed.
  test::TempDir dir_;
  std::unique_ptr<EmbeddedServer> server_;
};

TEST_F(StatusHttpTest, StatusFileFollowsTheMaintenanceSwitch) {
  ServerConfig config = base_config();
  start(config);
  EXPECT_EQ(server_->status_url(), "http://127.0.0.1:" + std::to_string(server_->http_port()) + kPath);
  httplib::Client http("127.0.0.1", server_->http_port());
  http.set_connection_timeout(3, 0);
  http.set_read_timeout(3, 0);
  const auto plain = http.Get(kPath + "?t=1234567");  // the query is ignored
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, expected(false));

  config.status.maintenance = true;
  server_->reload(config);
  std::string body;
  // The new state may not show at once after reload(), so the file is polled, up to 200 times with
  // 10 ms between tries. A failed request keeps the previous body and counts as one more try.
  for (int i = 0; i < 200 && body != expected(true); ++i) {
    std::this_thread::sleep_for(10ms);
    const auto r = http.Get(kPath);
    if (r) body = r->body;
  }
  EXPECT_EQ(body, expected(true));

  const auto other = http.Get("/minformation/other.txt");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
}

TEST_F(StatusHttpTest, StatusFileOverHttps) {
  const auto cert = dir_.path() / "cert.pem";
  const auto key = dir_.path() / "key.pem";
  ASSERT_TRUE(test::write_test_certificate(cert, key));
  ServerConfig config = base_config();
  config.status.certificate_file = cert;
  config.status.private_key_file = key;
  config.status.maintenance = true;
  start(config);
  // rfind() with position 0 matches only at the start, so this checks the scheme and address and
  // leaves the port open.
  EXPECT_EQ(server_->status_url().rfind("https://127.0.0.1:", 0), 0u);

  httplib::SSLClient https("127.0.0.1", server_->http_port());
  // The certificate is self-signed, so it serves as its own authority here; without it,
  // verification would refuse the handshake.
  https.set_ca_cert_path(cert.c_str());
  https.enable_server_certificate_verification(true);
  https.set_connection_timeout(3, 0);
  https.set_read_timeout(3, 0);
  const auto r = https.Get(kPath);
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->body, expected(true));
}

TEST_F(StatusHttpTest, UnusableCertificateStopsTheStart) {
  ServerConfig config = base_config();
  // Neither file is ever created. The start must fail and the error must name the certificate
  // file, not just report a failure.
  config.status.certificate_file = dir_.path() / "missing.pem";
  config.status.private_key_file = dir_.path() / "missing-key.pem";
  std::string error;
  EXPECT_FALSE(EmbeddedServer::start(config, &error, [](std::string_view) {}));
  EXPECT_NE(error.find("missing.pem"), std::string::npos) << error;
}

}  // namespace
}  // namespace poromina::server
