// An HTTP client that answers every request with a failure: the start
// scene then shows that it cannot connect.

#include <utility>

#include "platform/http/HttpClient.h"

namespace poromina::platform {

class HttpWorker {
 public:
  static void fail(HttpRequest& request) {
    HttpOutcome outcome;
    outcome.error = "no HTTP client in this browser build";
    request.finish(std::move(outcome));
  }
};

HttpClient::HttpClient(HttpClientOptions options) : failure_report_(std::move(options.failure_report)) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpRequest> HttpClient::get(std::string url, HttpHeaders /*headers*/) {
  auto request = HttpRequest::create();
  if (failure_report_) {
    request->report_failure_ = [report = failure_report_, url](const std::string& error) {
      report("cannot fetch " + url + ": " + error);
    };
  }
  HttpWorker::fail(*request);
  return request;
}

}  // namespace poromina::platform
