/*
 * Judges a status URL by its text alone: by its scheme and, for plain http, by whether the host is
 * this machine. The URL is lowercased, its host cut out and compared with the accepted loopback
 * forms. No name is resolved.
 */
#include "platform/settings/StatusUrlRule.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace poromina::platform {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which plain char may hold.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host of "scheme://[userinfo@]host[:port][/...]", brackets kept for IPv6.
std::string_view host_of(std::string_view after_scheme) {
  // The path is cut off before '@' is looked for, so in "a.example/@localhost" the host is
  // a.example.
  std::string_view authority = after_scheme.substr(0, after_scheme.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    // Only a port may follow the brackets; anything else is not a plain address.
    const std::size_t close = authority.find(']');
    const bool plain = close != std::string_view::npos && (close + 1 == authority.size() || authority[close + 1] == ':');
    return plain ? authority.substr(0, close + 1) : authority;
  }
  return authority.substr(0, authority.find(':'));
}

bool is_ipv4_loopback(std::string_view host) {
  // Four decimal parts, the first 127.
  int parts = 0;
  std::size_t begin = 0;
  // With <=, a trailing dot yields one more, empty part and is refused: in "127.0.0.1." `begin`
  // reaches 10, the size. Without that dot the loop ends after four parts.
  while (begin <= host.size()) {
    const std::size_t dot = std::min(host.find('.', begin), host.size());
    const std::string_view part = host.substr(begin, dot - begin);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) {
          return c >= '0' && c <= '9';
        })) {
      return false;
    }
    // The limit of three digits above keeps std::stoi within range.
    if (std::stoi(std::string(part)) > 255 || (parts == 0 && part != "127")) return false;
    ++parts;
    begin = dot + 1;
  }
  return parts == 4;
}

}  // namespace

bool is_loopback_http_url(std::string_view url) {
  const std::string text = lower(url);
  constexpr std::string_view kScheme = "http://";
  if (!std::string_view(text).starts_with(kScheme)) return false;
  const std::string_view host = host_of(std::string_view(text).substr(kScheme.size()));
  return host == "localhost" || host == "[::1]" || is_ipv4_loopback(host);
}

bool is_safe_status_url(std::string_view url) {
  const std::string text = lower(url);
  return !std::string_view(text).starts_with("http://") || is_loopback_http_url(url);
}

}  // namespace poromina::platform
