#pragma once
// What every HTTP transport checks before a request goes out, so curl and the
// browser's fetch refuse the same requests with the same words.
#include <optional>
#include <string>

#include "platform/http/HttpRequest.h"

namespace poromina::platform {

// Why `url` may not be fetched by a transport that parses no URL itself (the
// browser's fetch): no scheme, or one other than http and https; nullopt
// when it may. The browser reports a malformed rest when it fetches.
std::optional<std::string> url_problem(const std::string& url);
// Refuses what would let a header value smuggle extra header lines in.
bool is_valid_header(const std::string& name, const std::string& value);
// Why the headers cannot be sent, or nullopt.
std::optional<std::string> headers_problem(const HttpHeaders& headers);
// The error for a finished answer: empty for 2xx, else "HTTP 404 Not Found".
std::string status_error(long status, const std::string& reason);
std::string body_too_large_error(std::size_t limit);

}  // namespace poromina::platform
