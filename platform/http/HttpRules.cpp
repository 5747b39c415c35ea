/*
 * Decides which URLs and headers may go out and words the errors for refused requests and finished
 * answers. The two problem functions return nullopt for good input, else the text that becomes the
 * request's error.
 */
#include "platform/http/HttpRules.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace poromina::platform {
namespace {

// Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7f.
bool is_token_char(char c) {
  constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  return c > 0x20 && c < 0x7f && kSeparators.find(c) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> url_problem(const std::string& url) {
  const std::size_t colon = url.find(':');
  constexpr std::string_view kSchemeChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
  const bool has_scheme = colon != std::string::npos && colon > 0 &&
                          std::isalpha(static_cast<unsigned char>(url[0])) != 0 &&
                          url.find_first_not_of(kSchemeChars) == colon;
  if (!has_scheme) return "invalid URL: no scheme";
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return "unsupported URL scheme \"" + scheme + "\" (only http and https)";
  return std::nullopt;
}

bool is_valid_header(const std::string& name, const std::string& value) {
  const bool name_ok = !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
  // The length 3 is spelled out because the set itself contains a zero byte, where a plain literal
  // would end.
  const bool value_ok = value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
  return name_ok && value_ok;
}

std::optional<std::string> headers_problem(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (!is_valid_header(name, value)) return "invalid request header \"" + name + "\"";
  }
  return std::nullopt;
}

std::string status_error(long status, const std::string& reason) {
  if (status >= 200 && status <= 299) return {};
  // An empty reason leaves no trailing space: 404 gives "HTTP 404".
  return "HTTP " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
}

std::string body_too_large_error(std::size_t limit) {
  return "response body larger than " + std::to_string(limit) + " bytes";
}

}  // namespace poromina::platform
