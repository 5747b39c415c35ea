#pragma once
#include <curl/curl.h>

#include <array>
#include <string>

#include "platform/http/HttpClientOptions.h"
#include "platform/http/HttpRequest.h"

namespace poromina::platform {

// One libcurl easy handle set up for a GET, with the body collected under the
// size limit. Lives on the worker thread; curl holds pointers into it, so it
// never moves.
class CurlTransfer {
 public:
  explicit CurlTransfer(const HttpClientOptions& options);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // False (with the reason) when the request must not be started at all.
  bool prepare(const std::string& url, const HttpHeaders& headers, std::string* error);
  CURL* handle() const { return easy_; }
  // Turns curl's result for this transfer into what the caller sees.
  HttpOutcome outcome(CURLcode result);

 private:
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  bool set_url(const std::string& url, std::string* error);
  bool set_headers(const HttpHeaders& headers, std::string* error);
  bool set_policy();
  std::string transport_error(CURLcode result) const;

  const HttpClientOptions& options_;
  CURL* easy_{nullptr};
  curl_slist* header_list_{nullptr};
  std::string body_{};
  std::string reason_{};  // reason phrase of the last status line seen
  bool body_too_large_{false};
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};
};

}  // namespace poromina::platform
