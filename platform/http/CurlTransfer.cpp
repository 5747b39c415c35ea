#include "platform/http/CurlTransfer.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <string_view>

#include "platform/http/HttpRules.h"

namespace poromina::platform {
namespace {

constexpr long kMaxRedirects = 5;

std::string header_line(const std::string& name, const std::string& value) {
  // "Name:" would make curl drop the header; "Name;" sends it empty.
  return value.empty() ? name + ";" : name + ": " + value;
}

// The scheme of a well-formed URL, lower-cased by curl's parser.
bool url_scheme(const std::string& url, std::string* scheme, std::string* error) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed) {
    *error = "out of memory";
    return false;
  }
  // Allow any scheme here so that a wrong one gets its own clear message.
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    *error = std::string("invalid URL: ") + curl_url_strerror(rc);
    return false;
  }
  char* part = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) {
    *error = "invalid URL: no scheme";
    return false;
  }
  *scheme = part;
  curl_free(part);
  return true;
}

}  // namespace

CurlTransfer::CurlTransfer(const HttpClientOptions& options) : options_(options), easy_(curl_easy_init()) {}

CurlTransfer::~CurlTransfer() {
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

bool CurlTransfer::prepare(const std::string& url, const HttpHeaders& headers, std::string* error) {
  if (easy_ == nullptr) {
    *error = "cannot create a curl handle";
    return false;
  }
  if (!set_url(url, error) || !set_headers(headers, error)) return false;
  if (!set_policy()) {
    *error = "cannot configure the curl handle";
    return false;
  }
  return true;
}

bool CurlTransfer::set_url(const std::string& url, std::string* error) {
  std::string scheme;
  if (!url_scheme(url, &scheme, error)) return false;
  if (scheme != "http" && scheme != "https") {
    *error = "unsupported URL scheme \"" + scheme + "\" (only http and https)";
    return false;
  }
  // Redirects may go anywhere on the web but never from https down to plain http,
  // which would hand the rest of the exchange to anyone on the path.
  const char* redirect_protocols = scheme == "https" ? "https" : "http,https";
  // The *_STR options need libcurl 7.85 or later.
  const bool ok = curl_easy_setopt(easy_, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols) == CURLE_OK;
  if (!ok) *error = "cannot set the URL";
  return ok;
}

bool CurlTransfer::set_headers(const HttpHeaders& headers, std::string* error) {
  for (const auto& [name, value] : headers) {
    if (!is_valid_header(name, value)) {
      *error = "invalid request header \"" + name + "\"";
      return false;
    }
    curl_slist* grown = curl_slist_append(header_list_, header_line(name, value).c_str());
    if (grown == nullptr) {
      *error = "out of memory";
      return false;
    }
    header_list_ = grown;
  }
  return curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_) == CURLE_OK;
}

bool CurlTransfer::set_policy() {
  const auto limit = static_cast<curl_off_t>(options_.max_body_bytes);
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK;
  };
  set(CURLOPT_ERRORBUFFER, error_buffer_.data());
  set(CURLOPT_NOSIGNAL, 1L);  // we run on a worker thread
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  // 0 would mean "no timeout" to curl; a sub-millisecond setting still gets one.
  set(CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(options_.timeout.count())));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.ca_file.empty()) set(CURLOPT_CAINFO, options_.ca_file.c_str());
  set(CURLOPT_USERAGENT, options_.user_agent.c_str());
  set(CURLOPT_ACCEPT_ENCODING, "");       // the limit applies to the decoded bytes
  set(CURLOPT_MAXFILESIZE_LARGE, limit);  // refuses early when the length is announced
  set(CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  return ok;
}

size_t CurlTransfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const size_t bytes = size * count;
  if (bytes > transfer->options_.max_body_bytes - transfer->body_.size()) {
    transfer->body_too_large_ = true;
    return 0;  // anything short of `bytes` makes curl abort the transfer
  }
  transfer->body_.append(data, bytes);
  return bytes;
}

size_t CurlTransfer::on_header(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  // A new status line (after a redirect or a 100 Continue) replaces the reason.
  if (line.starts_with("HTTP/")) {
    const size_t code_start = line.find(' ');
    const size_t reason_start = code_start == std::string_view::npos ? code_start : line.find(' ', code_start + 1);
    std::string_view reason = reason_start == std::string_view::npos ? "" : line.substr(reason_start + 1);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
    transfer->reason_.assign(reason);
  }
  return bytes;
}

HttpOutcome CurlTransfer::outcome(CURLcode result) {
  HttpOutcome out;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &out.status);
  if (result != CURLE_OK) {
    out.error = transport_error(result);
    return out;
  }
  out.body = std::move(body_);
  out.error = status_error(out.status, reason_);
  return out;
}

std::string CurlTransfer::transport_error(CURLcode result) const {
  const bool over_limit = body_too_large_ || result == CURLE_FILESIZE_EXCEEDED;
  if (over_limit) return body_too_large_error(options_.max_body_bytes);
  std::string text = error_buffer_[0] != '\0' ? std::string(error_buffer_.data()) : curl_easy_strerror(result);
  if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE) {
    text += " (a server with a private CA needs ca_file: a PEM bundle that holds that CA)";
  }
  return text;
}

}  // namespace poromina::platform
