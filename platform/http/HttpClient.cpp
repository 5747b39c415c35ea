/*
 * Creates each request and hands it to the HttpWorker picked at compile time, which finishes it
 * later or, if it is refused, at once.
 */
#include "platform/http/HttpClient.h"

#include <utility>

// The browser's worker is the same class on fetch() (see FetchHttpWorker.h).
#ifdef __EMSCRIPTEN__
#include "platform/http/FetchHttpWorker.h"
#else
#include "platform/http/HttpWorker.h"
#endif

namespace poromina::platform {

// The sink is copied before options is moved from; this relies on failure_report_ being declared
// ahead of worker_.
HttpClient::HttpClient(HttpClientOptions options)
    : failure_report_(options.failure_report), worker_(std::make_unique<HttpWorker>(std::move(options))) {}

// Defined here because unique_ptr needs the complete HttpWorker to delete it.
HttpClient::~HttpClient() = default;

std::shared_ptr<HttpRequest> HttpClient::get(std::string url, HttpHeaders headers) {
  auto request = HttpRequest::create();
  if (failure_report_) {
    // Set before submit(), which may already fail the request. The lambda copies url, as it is
    // moved away below.
    request->report_failure_ = [report = failure_report_, url](const std::string& error) {
      report("cannot fetch " + url + ": " + error);
    };
  }
  worker_->submit(request, std::move(url), std::move(headers));
  return request;
}

}  // namespace poromina::platform
