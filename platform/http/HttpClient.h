#pragma once
#include <memory>
#include <string>

#include "platform/http/HttpClientOptions.h"
#include "platform/http/HttpRequest.h"

namespace poromina::platform {

class HttpWorker;

// Asynchronous HTTP(S) GETs for the game. get() returns at once; the request
// is awaited by polling is_done(). TLS peers are always verified, only http
// and https are spoken, and a non-2xx answer, a timeout or a body over the
// limit all end in error(). Destroying the client cancels what is pending;
// requests handed out stay valid.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  std::shared_ptr<HttpRequest> get(std::string url, HttpHeaders headers = {});

 private:
  LogSink failure_report_;
  std::unique_ptr<HttpWorker> worker_;
};

}  // namespace poromina::platform
