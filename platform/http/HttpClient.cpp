#include "platform/http/HttpClient.h"

#include <utility>

#include "platform/http/HttpWorker.h"

namespace poromina::platform {

HttpClient::HttpClient(HttpClientOptions options) : worker_(std::make_unique<HttpWorker>(std::move(options))) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpRequest> HttpClient::get(std::string url, HttpHeaders headers) {
  auto request = HttpRequest::create();
  worker_->submit(request, std::move(url), std::move(headers));
  return request;
}

}  // namespace poromina::platform
