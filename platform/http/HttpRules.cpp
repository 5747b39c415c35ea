#include "platform/http/HttpRules.h"

#include <algorithm>
#include <string_view>

namespace poromina::platform {
namespace {

bool is_token_char(char c) {
  constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  return c > 0x20 && c < 0x7f && kSeparators.find(c) == std::string_view::npos;
}

}  // namespace

bool is_valid_header(const std::string& name, const std::string& value) {
  const bool name_ok = !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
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
  return "HTTP " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
}

std::string body_too_large_error(std::size_t limit) {
  return "response body larger than " + std::to_string(limit) + " bytes";
}

}  // namespace poromina::platform
