// What reaches the status file's workers: only whole GET and HEAD heads
// without a body; the TLS handshake is the gate's; and when slow clients
// from many addresses take every place, one that asks at once still gets
// the file. The slow clients come from 127.0.0.2 and up, the fetch from
// 127.0.0.1; each fetch is awaited under a generous ceiling, not timed.

#include <gtest/gtest.h>
#include <httplib.h>

#include <asio.hpp>

#include "server/Logger.h"
#include "server/StatusHttpServer.h"
#include "tests/server/StatusServerFixture.h"
#include "tests/server/TestCertificate.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;

const std::string kFile = "0\n127.0.0.1\n7000\n";
constexpr int kCeilingSeconds = 8;  // the client gives up after 10 s

// A raw connection from `source`: what it sends, what comes back.
class RawClient {
 public:
  RawClient(asio::io_context& io, const std::string& source, std::uint16_t port)
      : socket_(io), ok_(test::connect_from(socket_, source, port)) {}
  bool ok() const { return ok_; }
  bool send(std::string_view bytes) {
    asio::error_code ec;
    asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  }
  // Everything until the server closes, or what came within `limit`.
  std::string answer(std::chrono::seconds limit) {
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    char chunk[4096];
    for (;;) {
      asio::error_code ec;
      const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
      out.append(chunk, n);
      if (ec) return out;
    }
  }

 private:
  asio::ip::tcp::socket socket_;
  bool ok_ = false;
};

std::string source_address(int n) { return "127.0.0." + std::to_string(2 + n); }

class StatusRequestTest : public StatusServerFixture {
 protected:
  std::string fetch() { return StatusServerFixture::fetch(std::chrono::seconds(kCeilingSeconds)); }
  // `n` connections spread over `addresses` sources, each sending `first`.
  std::vector<std::unique_ptr<RawClient>> crowd(int n, int addresses, std::string_view first) {
    std::vector<std::unique_ptr<RawClient>> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(std::make_unique<RawClient>(io_, source_address(i % addresses), http_->port()));
      EXPECT_TRUE(out.back()->ok());
      if (!first.empty()) out.back()->send(first);
    }
    return out;
  }

  asio::io_context io_;
};

TEST_F(StatusRequestTest, OnlyGetAndHeadWithoutABodyAreServed) {
  start(StatusConfig{});
  struct Case {
    const char* request;
    const char* status_line;
  };
  const Case cases[] = {
      {"GET /minformation/mossbank11.txt?t=5 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
      {"HEAD /minformation/mossbank11.txt HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
      {"GET /minformation/mossbank11.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 200 OK"},
      {"GET /minformation/mossbank11.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=0-0\r\n\r\n", "HTTP/1.1 206"},
      {"GET /minformation/mossbank11.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=0-,0-\r\n\r\n", "HTTP/1.1 416"},
      {"GET /minformation/mossbank11.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=0-0\r\nrange: bytes=1-1\r\n\r\n",
       "HTTP/1.1 416"},
      {"GET /minformation/mossbank11.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"GET /minformation/mossbank11.txt HTTP/1.1\r\nHost: x\r\nHOST: y\r\n\r\n", "HTTP/1.1 400"},
      {"POST /minformation/mossbank11.txt HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", "HTTP/1.1 405"},
      {"PUT /minformation/mossbank11.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 405"},
      {"GET /minformation/mossbank11.txt HTTP/1.1\r\ncontent-length: 5\r\n\r\n", "HTTP/1.1 413"},
      {"GET /minformation/mossbank11.txt HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 413"},
      {"\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    RawClient client(io_, "127.0.0.2", http_->port());
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client.send(c.request));
    // Answered and closed without waiting for any body.
    EXPECT_EQ(client.answer(std::chrono::seconds(kCeilingSeconds)).rfind(c.status_line, 0), 0u);
  }
}

TEST_F(StatusRequestTest, SlowBodiesAndSlowHeadsDoNotKeepTheFileFromOthers) {
  struct Case {
    const char* name;
    int connections;
    int addresses;
    std::string_view first;  // what each sends, then nothing more
  };
  const Case cases[] = {
      // More than the workers: a body is never waited for.
      {"slow POST bodies", 32, 4, "POST /x HTTP/1.1\r\nContent-Length: 100000\r\n\r\nab"},
      // More than every place (64 here), from addresses within their share.
      {"slow heads from many addresses", 96, 12, "GET /minformation/mossbank11.txt HTTP/1.1\r\nX-Slow: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusConfig config;  // 16 workers, 8 per address
    config.max_connections = 64;
    start(config);
    const auto slow = crowd(c.connections, c.addresses, c.first);
    EXPECT_EQ(fetch(), kFile);
    EXPECT_EQ(fetch(), kFile);
    http_.reset();
  }
}

TEST_F(StatusRequestTest, SilentConnectionsOverTlsHoldNoWorker) {
  test::TempDir dir;
  const auto cert = dir.path() / "cert.pem";
  const auto key = dir.path() / "key.pem";
  ASSERT_TRUE(test::write_test_certificate(cert, key));
  StatusConfig config;  // 16 workers
  config.certificate_file = cert;
  config.private_key_file = key;
  start(config);
  const auto silent = crowd(48, 6, "");  // TCP open, no handshake
  httplib::SSLClient https("127.0.0.1", http_->port());
  https.set_ca_cert_path(cert.c_str());
  https.enable_server_certificate_verification(true);
  https.set_connection_timeout(kCeilingSeconds);
  https.set_read_timeout(kCeilingSeconds);
  for (int i = 0; i < 2; ++i) {
    const auto r = https.Get(kStatusPath);
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->body, kFile);
  }
}

}  // namespace
}  // namespace poromina::server
