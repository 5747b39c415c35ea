/*
 * Runs HttpClient against a local server, over plain HTTP and over TLS, and checks the status,
 * body and error text each request ends with. A call to get returns a shared request, wait_done
 * polls it until it is finished, and only then are its results read. Most checks are tables of
 * cases, each matched against a part of the error text. The table of refused requests runs twice,
 * once through the client and once through the shared rule functions, so both have to give the
 * same reasons.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <mutex>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpRules.h"
#include "tests/platform/http/TestCertificates.h"
#include "tests/platform/http/TestServer.h"
#include "tests/support/TempFolder.h"

namespace poromina::platform {
namespace {

using namespace std::chrono_literals;
using testing::RefusingPort;
using testing::TestServer;

// What the main thread does once a frame, with a bound so a fault fails
// instead of hanging.
bool wait_done(const HttpRequest& request, std::chrono::seconds at_most = 15s) {
  // The default of 15 s is longer than the 10 s timeout given to the stream test, so the client's
  // own timeout is seen as a result before this wait gives up.
  const auto deadline = std::chrono::steady_clock::now() + at_most;
  while (!request.is_done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Names each parameterised case after its `name` field.
struct CaseName {
  // A template, so one naming object serves each of the case tables, whatever its struct.
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& case_info) const {
    return case_info.param.name;
  }
};

// Failure messages show the case's name rather than its bytes.
template <class Case>
requires requires(const Case& c) { c.name; }
// The constraint limits this to types with a name field; other types keep GoogleTest's own
// printing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

HttpClientOptions options_with(std::chrono::milliseconds timeout, size_t max_body) {
  HttpClientOptions options;
  options.timeout = timeout;
  options.max_body_bytes = max_body;
  return options;
}

// How far the endless stream got before the client hung up.
struct StreamRecord {
  // 64 MiB is far above the 1000 byte limit in the test, yet it still ends the stream if the
  // client never hangs up.
  static constexpr size_t kCap = size_t{64} * 1024 * 1024;
  // These are atomic because the server's thread writes them while the test reads them.
  std::atomic<size_t> sent{0};
  std::atomic<bool> ended{false};
  std::atomic<bool> completed{false};
};

// The handlers keep references to both arguments, so the server and the record must stay alive
// while requests can still be served.
void add_routes(TestServer& test_server, StreamRecord& stream) {
  httplib::Server& server = test_server.server();
  server.Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("hello " + request.get_header_value("Accept-Language"), "text/plain");
  });
  server.Get("/empty", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  server.Get("/slow", [&test_server](const httplib::Request&, httplib::Response& response) {
    // Longer than the 200 ms timeout in the table, so the client gives up before any answer is
    // sent.
    test_server.hold(10s);
    response.set_content("late", "text/plain");
  });
  server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
    // httplib does not compress this content type, so the response announces its full 2000 bytes
    // and the limit can be checked against that length.
    response.set_content(std::string(2000, 'b'), "application/octet-stream");
  });
  // Compresses to far less than it expands to: the limit is on what we keep.
  server.Get("/zipped", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(2000, 'z'), "text/plain");
  });
  server.Get("/redirect",
             [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/hello"); });
  // Points back at itself, so only the client's limit on redirects ends it.
  server.Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
  server.Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("ftp://127.0.0.1/file");
  });
  server.Get("/stream", [&stream](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "application/octet-stream",
        [&stream](size_t, httplib::DataSink& sink) {
          // One block shared by all calls. At 64 KiB each, 1024 of them reach the 64 MiB cap.
          static const std::string chunk(64 * 1024, 's');
          if (stream.sent >= StreamRecord::kCap) {
            stream.completed = true;
            sink.done();
            return true;
          }
          // A write fails once the client has hung up. Returning false ends the stream without
          // setting completed, which is how the test tells a cut stream from one read to its end.
          if (!sink.write(chunk.data(), chunk.size())) return false;
          stream.sent += chunk.size();
          return true;
        },
        [&stream](bool) { stream.ended = true; });
  });
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Routes are added before the server starts, so no request can arrive while the handlers are
    // still being set up.
    add_routes(server_, stream_);
    ASSERT_TRUE(server_.start());
  }

  // Declared before server_, so it is destroyed after it; the /stream handler writes to this
  // record through a reference.
  StreamRecord stream_;
  // The flag goes with the kind of server: false with a plain one here, true with the SSLServer in
  // the TLS test.
  TestServer server_{std::make_unique<httplib::Server>(), false};
};

// A status of 0 means that no HTTP response came. The status is kept even when the request fails
// later, so a body over the limit is expected to give 200 together with an error.
struct GetCase {
  const char* name;
  const char* path;  // nullptr: a port that refuses connections
  std::chrono::milliseconds timeout;
  size_t max_body;
  long status;
  std::string body;
  const char* error;  // a part of the error text; "" for success
};

std::string lower_case(std::string text) {
  // The character is taken as unsigned because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class HttpGetTest : public HttpClientTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(HttpGetTest, EndsAsExpected) {
  const GetCase& c = GetParam();
  // Made for each case but used only when path is null. It lives to the end of the test, past the
  // wait for the request.
  RefusingPort refusing;
  const std::string url =
      c.path != nullptr ? server_.url(c.path) : "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
  HttpClient client(options_with(c.timeout, c.max_body));

  const auto request = client.get(url, {{"Accept-Language", "ja"}});
  ASSERT_TRUE(wait_done(*request));

  EXPECT_EQ(request->status(), c.status);
  // An empty error text marks a case that should succeed. Only then is the body compared, so the
  // body column has no effect in the failing rows.
  if (*c.error == '\0') {
    EXPECT_TRUE(request->ok()) << request->error();
    EXPECT_EQ(request->body(), c.body);
  } else {
    EXPECT_FALSE(request->ok());
    // Both texts are put in lower case, so "time" matches "Timeout was reached" as well as "timed
    // out".
    EXPECT_NE(lower_case(request->error()).find(lower_case(c.error)), std::string::npos) << request->error();
  }
}

const auto kMiB = size_t{1024} * 1024;

// The body limit is inclusive: 2000 bytes pass with a limit of 2000 and fail with 1999. For
// /zipped the decoded 2000 bytes are what breaks the limit of 1000. The two failing redirects keep
// the 302 of the last response received.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpGetTest,
    ::testing::Values(
        GetCase{"ok_with_header", "/hello", 5s, kMiB, 200, "hello ja", ""},
        GetCase{"no_content_is_success", "/empty", 5s, kMiB, 204, "", ""},
        GetCase{"not_found", "/nowhere", 5s, kMiB, 404, "", "HTTP 404 Not Found"},
        GetCase{"connection_refused", nullptr, 5s, kMiB, 0, "", "Failed to connect"},
        // Curl reports the cut at whatever stage it came, which on a loaded
        // machine may be the connect: "timed out", "with timeout", "Timeout was reached".
        GetCase{"timeout", "/slow", 200ms, kMiB, 0, "", "time"},
        GetCase{"zero_timeout_is_not_unlimited", "/slow", 0ms, kMiB, 0, "", "time"},
        GetCase{"body_at_limit", "/big", 5s, 2000, 200, std::string(2000, 'b'), ""},
        GetCase{"body_over_announced_limit", "/big", 5s, 1999, 200, "", "response body larger than 1999 bytes"},
        GetCase{"decoded_body_over_limit", "/zipped", 5s, 1000, 200, "", "response body larger than 1000 bytes"},
        GetCase{"redirect_followed", "/redirect", 5s, kMiB, 200, "hello ja", ""},
        GetCase{"redirect_loop", "/loop", 5s, kMiB, 302, "", "Maximum (5) redirects"},
        GetCase{"redirect_to_ftp", "/to-ftp", 5s, kMiB, 302, "", "Protocol \"ftp\""}),
    CaseName());

// A chunked response announces no length, so the limit has to be applied as the bytes arrive. The
// body must be left empty, not cut to the first 1000 bytes.
TEST_F(HttpClientTest, StreamOverLimitIsCutOffEarly) {
  HttpClient client(options_with(10s, 1000));
  const auto request = client.get(server_.url("/stream"));
  ASSERT_TRUE(wait_done(*request));
  EXPECT_EQ(request->error(), "response body larger than 1000 bytes");
  EXPECT_TRUE(request->body().empty());

  // The request can be done before the server notices the closed connection, so the test waits for
  // the handler to be released. Reading completed earlier could miss a stream that was still
  // running.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!stream_.ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(stream_.ended);
  EXPECT_FALSE(stream_.completed) << "the whole stream was read, sent " << stream_.sent;
}

TEST_F(HttpClientTest, ConcurrentRequestsKeepTheirOwnResults) {
  const std::array<const char*, 6> languages = {"ja", "en", "fr", "de", "ko", "zh"};
  HttpClient client;
  std::vector<std::shared_ptr<HttpRequest>> requests;
  // All six requests are started before the first is waited for, so they can overlap. The server
  // echoes the language, so a mixed-up result shows in the body.
  for (const char* language : languages)
    requests.push_back(client.get(server_.url("/hello"), {{"Accept-Language", language}}));
  for (size_t i = 0; i < languages.size(); ++i) {
    ASSERT_TRUE(wait_done(*requests[i]));
    EXPECT_EQ(requests[i]->body(), std::string("hello ") + languages[i]) << requests[i]->error();
  }
}

TEST_F(HttpClientTest, DestroyingTheClientCancelsAndKeepsRequestsValid) {
  std::shared_ptr<HttpRequest> request;
  {
    // The 30 s timeout is far off, and /slow holds its answer for 10 s, so only the end of the
    // client's scope can finish the request this early.
    HttpClient client(options_with(30s, kMiB));
    request = client.get(server_.url("/slow"));
    std::this_thread::sleep_for(50ms);  // let the transfer get under way
  }
  // Checked without waiting: the request must be finished by the time the client's destructor
  // returns. The shared pointer keeps it readable afterwards.
  ASSERT_TRUE(request->is_done());
  EXPECT_EQ(request->error(), "cancelled");
}

// Whoever runs the client learns why a fetch failed: one report per failed
// request with its URL, none for a success or a cancel.
TEST_F(HttpClientTest, FailuresAreReportedOnceWithTheirUrl) {
  // Declared outside the client's scope because the callback refers to both the mutex and the list
  // until the client is gone.
  std::mutex mutex;
  std::vector<std::string> reports;
  HttpClientOptions options = options_with(5s, kMiB);
  options.failure_report = [&](std::string_view line) {
    const std::lock_guard lock(mutex);
    reports.emplace_back(line);
  };
  {
    HttpClient client(options);
    const auto ok = client.get(server_.url("/hello"));
    const auto missing = client.get(server_.url("/missing"));
    const auto refused = client.get("http://127.0.0.1:1/status");
    // All three must finish while the client still exists; otherwise a failure could end as a
    // cancel, which is not reported.
    ASSERT_TRUE(wait_done(*ok) && wait_done(*missing) && wait_done(*refused));
    const auto slow = client.get(server_.url("/slow"));  // cancelled with the client
  }
  // Read without the lock, since the client is destroyed and no more reports are expected. Two is
  // the count for /missing and the refused port; the success and the cancelled request add none.
  ASSERT_EQ(reports.size(), 2u);
  // The requests run side by side, so their failures may be reported in either order. The URL
  // tells which is which.
  const bool missing_first = reports[0].find("/missing") != std::string::npos;
  const std::string& missing = reports[missing_first ? 0 : 1];
  const std::string& refused = reports[missing_first ? 1 : 0];
  EXPECT_TRUE(missing.starts_with("cannot fetch " + server_.url("/missing") + ": HTTP 404")) << missing;
  EXPECT_TRUE(refused.starts_with("cannot fetch http://127.0.0.1:1/status: ")) << refused;
}

// The error is a part of the expected text and is matched with its case, unlike in the GET table.
struct RejectedCase {
  const char* name;
  const char* url;
  HttpHeaders headers;
  const char* error;
};

class HttpRejectedTest : public ::testing::TestWithParam<RejectedCase> {};

// These never reach the network.
TEST_P(HttpRejectedTest, FailsWithReason) {
  HttpClient client;
  const auto request = client.get(GetParam().url, GetParam().headers);
  ASSERT_TRUE(wait_done(*request));
  // With no response there is no status, so 0 goes with each refusal.
  EXPECT_EQ(request->status(), 0);
  EXPECT_NE(request->error().find(GetParam().error), std::string::npos) << request->error();
}

// The browser's fetch parses nothing before it goes: its worker refuses the
// same requests by the shared rules, with the same words.
TEST_P(HttpRejectedTest, TheBrowsersChecksRefuseItToo) {
  // Headers are looked at only if the URL raises no problem. The two header cases use an
  // acceptable URL, so their reason has to come from headers_problem.
  std::optional<std::string> problem = url_problem(GetParam().url);
  if (!problem) problem = headers_problem(GetParam().headers);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find(GetParam().error), std::string::npos) << *problem;
}

TEST(HttpRules, TheBrowserFetchesHttpAndHttpsInAnyCase) {
  // The second URL has an upper-case scheme and another colon in its query; neither may count as a
  // problem.
  for (const char* url : {"http://127.0.0.1:8080/minformation/mossbank11.txt", "HTTPS://example.test/a?b=c:d"}) {
    EXPECT_EQ(url_problem(url), std::nullopt) << url;
  }
}

// The header cases name port 1, so a request that went out would end with a connection error and
// not the expected text. In header_injection the line break inside the value would start a second
// header line if it were sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpRejectedTest,
    ::testing::Values(RejectedCase{"ftp_scheme", "ftp://127.0.0.1/file", {}, "unsupported URL scheme \"ftp\""},
                      RejectedCase{"file_scheme", "file:///etc/passwd", {}, "unsupported URL scheme \"file\""},
                      RejectedCase{"no_scheme", "127.0.0.1/status", {}, "invalid URL"},
                      RejectedCase{"header_injection",
                                   "http://127.0.0.1:1/",
                                   {{"Accept-Language", "ja\r\nX-Evil: 1"}},
                                   "invalid request header \"Accept-Language\""},
                      RejectedCase{
                          "bad_header_name", "http://127.0.0.1:1/", {{"Bad Name", "x"}}, "invalid request header"}),
    CaseName());

using TempDirectory = poromina::testing::TempFolder;

struct TlsCase {
  const char* name;
  const char* path;
  const char* server_names;  // subjectAltName of the server certificate
  // When false, ca_file is left unset and the client has no reason to accept the test's own CA.
  bool trust_test_ca;
  const char* error;  // a part of the error text; "" for success
};

class HttpTlsTest : public ::testing::TestWithParam<TlsCase> {};

TEST_P(HttpTlsTest, VerifiesThePeer) {
  const TlsCase& c = GetParam();
  // Each case makes its own CA and server certificate, since the names in the certificate are part
  // of what is tested.
  const testing::TestPki pki = testing::make_test_pki(c.server_names);
  ASSERT_TRUE(pki.server_certificate && pki.server_key);
  // Holds the CA file that the client is given by path, so it has to last until the request is
  // done.
  TempDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  const auto ca_file = directory.path() / "ca.pem";
  ASSERT_TRUE(testing::write_pem(*pki.ca_certificate, ca_file));

  // The server gets plain pointers while pki keeps ownership, and pki is declared first so that it
  // outlives the server.
  TestServer server(std::make_unique<httplib::SSLServer>(pki.server_certificate.get(), pki.server_key.get()), true);
  server.server().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure hello", "text/plain");
  });
  // Port 1 is closed: the case passes only if curl refuses before connecting.
  server.server().Get("/downgrade", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://127.0.0.1:1/");
  });
  ASSERT_TRUE(server.start());

  HttpClientOptions options = options_with(5s, kMiB);
  if (c.trust_test_ca) options.ca_file = ca_file.string();
  HttpClient client(options);
  const auto request = client.get(server.url(c.path));
  ASSERT_TRUE(wait_done(*request));

  if (*c.error == '\0') {
    EXPECT_TRUE(request->ok()) << request->error();
    EXPECT_EQ(request->body(), "secure hello");
  } else {
    // A failed check must leave no content from the peer in the body.
    EXPECT_TRUE(request->body().empty());
    EXPECT_NE(request->error().find(c.error), std::string::npos) << request->error();
  }
}

// The first two cases make the same request and look for two parts of its error: curl's reason and
// the hint about ca_file. The wrong-host case trusts the CA, so only the name check can fail it.
// The last case connects properly first, and it is the redirect to plain HTTP that must be
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpTlsTest,
    ::testing::Values(TlsCase{"untrusted_ca", "/hello", "IP:127.0.0.1,DNS:localhost", false, "SSL certificate problem"},
                      TlsCase{"untrusted_ca_hints_at_ca_file", "/hello", "IP:127.0.0.1,DNS:localhost", false,
                              "needs ca_file: a PEM bundle that holds that CA"},
                      TlsCase{"trusted_ca", "/hello", "IP:127.0.0.1,DNS:localhost", true, ""},
                      TlsCase{"trusted_ca_wrong_host", "/hello", "DNS:other.invalid", true,
                              "no alternative certificate subject name matches"},
                      TlsCase{"no_redirect_down_to_http", "/downgrade", "IP:127.0.0.1", true, "Protocol \"http\""}),
    CaseName());

}  // namespace
}  // namespace poromina::platform
