#pragma once
// The browser build's HttpWorker: the same class HttpClient drives, on the
// browser's fetch() instead of curl and a thread. Transfers run in the
// browser's own event loop and finish in its callbacks, between frames.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/http/HttpClientOptions.h"
#include "platform/http/HttpRequest.h"

namespace poromina::platform {

class HttpWorker {
 public:
  explicit HttpWorker(HttpClientOptions options);
  // Aborts what is still running; those requests finish as "cancelled".
  ~HttpWorker();
  HttpWorker(const HttpWorker&) = delete;
  HttpWorker& operator=(const HttpWorker&) = delete;

  void submit(std::shared_ptr<HttpRequest> request, std::string url, HttpHeaders headers);

  // A fetch ended (from the page's callback). `status` 0 with `error` when
  // no answer came; the body is what arrived, within the limit.
  static void finished(int id, long status, std::string body, std::string reason, std::string error);

 private:
  const HttpClientOptions options_;
  std::unordered_map<int, std::shared_ptr<HttpRequest>> running_;
};

}  // namespace poromina::platform
