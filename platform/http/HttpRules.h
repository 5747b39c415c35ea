#pragma once
// What every HTTP transport checks before a request goes out, so curl and the
// browser's fetch refuse the same requests with the same words.
#include <optional>
#include <string>

#include "platform/http/HttpRequest.h"

namespace poromina::platform {

// Refuses what would let a header value smuggle extra header lines in.
bool is_valid_header(const std::string& name, const std::string& value);
// Why the headers cannot be sent, or nullopt.
std::optional<std::string> headers_problem(const HttpHeaders& headers);
// The error for a finished answer: empty for 2xx, else "HTTP 404 Not Found".
std::string status_error(long status, const std::string& reason);
std::string body_too_large_error(std::size_t limit);

}  // namespace poromina::platform
