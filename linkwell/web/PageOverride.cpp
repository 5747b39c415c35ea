/*
 * Decides by string matching alone, with no name lookup, whether a page may be sent to another
 * address. url_host cuts the host out of both the page's origin and the target, and
 * override_refused weighs them against loopback and the list that split_hosts produces.
 */
#include "linkwell/web/PageOverride.h"

#include <algorithm>
#include <cctype>

namespace linkwell::web {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, so each char passes through unsigned char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_ipv4_loopback(std::string_view host) {
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  std::size_t digits = 0;
  for (const char c : host) {
    if (c == '.') {
      if (digits == 0 || digits > 3) return false;
      ++dots;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else {
      return false;
    }
  }
  return dots == 3 && digits >= 1 && digits <= 3;
}

}  // namespace

std::optional<std::string> url_host(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // A backslash is a slash to a browser's URL parser.
  if (authority.find('@') != std::string_view::npos || authority.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view host;
  // An IPv6 address has colons of its own, so it is cut at the bracket: "[::1]:80" gives "::1".
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host.empty()) return std::nullopt;
  return lower(host);
}

bool is_loopback_host(std::string_view host) {
  const std::string h = lower(host);
  return h == "localhost" || h == "::1" || h == "0:0:0:0:0:0:0:1" || is_ipv4_loopback(h);
}

std::optional<std::string> override_refused(std::string_view page_origin, std::string_view target,
                                            const std::vector<std::string>& named_hosts) {
  const std::optional<std::string> page_host = url_host(page_origin);
  if (!page_host || !is_loopback_host(*page_host)) {
    return "the page is not served from loopback, so its query may not name another server";
  }
  const std::optional<std::string> host = url_host(target);
  if (!host) return "it names no host";
  if (is_loopback_host(*host)) return std::nullopt;
  for (const std::string& named : named_hosts) {
    // Whole hosts are compared, so a named host does not cover its subdomains.
    if (lower(named) == *host) return std::nullopt;
  }
  return "its host " + *host + " is neither loopback nor named by the page's server";
}

std::vector<std::string> split_hosts(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const auto comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (!item.empty()) out.emplace_back(item);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // not end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace linkwell::web
