#include "server/RedisAddress.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace poromina::server {
namespace {

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12x" fails the end check, and an empty text fails as well.
std::optional<int> number_in(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// A host name, an IPv4 address or (inside []) an IPv6 one.
bool plain_host(std::string_view host) {
  // Looks at single characters only, so "a..b" passes; whether a colon is allowed here is for the
  // caller to decide.
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':';
  });
}

}  // namespace

std::optional<RedisAddress> parse_redis_address(std::string_view text, std::string* error) {
  // Whatever stands before an '@' may be a password: it is not repeated.
  const auto at = text.rfind('@');
  const std::string shown = at == std::string_view::npos ? std::string(text) : "...@" + std::string(text.substr(at + 1));
  const auto fail = [&](const std::string& why) -> std::optional<RedisAddress> {
    if (error) {
      // Appended piece by piece: GCC 12 misreads "literal" + string as an overlapping copy.
      std::string message(1, '"');
      message += shown;
      message += "\": ";
      message += why;
      message += " (expected redis://HOST:PORT[/DB])";
      *error = std::move(message);
    }
    return std::nullopt;
  };
  constexpr std::string_view kScheme = "redis://";
  if (!text.starts_with(kScheme)) return fail("not a redis:// address");
  if (at != std::string_view::npos) {
    return fail("credentials do not belong in the address; name a password file in [storage] redis_password_file, "
                "or set POROMINA_REDIS_PASSWORD");
  }
  std::string_view rest = text.substr(kScheme.size());
  RedisAddress out;
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    const auto db = number_in(rest.substr(slash + 1), 0, 15);
    if (!db) return fail("bad database number");
    out.db = *db;
    rest = rest.substr(0, slash);
  }
  std::string_view host = rest;
  std::string_view port;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return fail("unclosed [");
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return fail("junk after ]");
      port = rest.substr(close + 2);
    }
  } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return fail("no host");
  // Without brackets the split was at the last colon, so "::1" gives host ":" and port "1". The
  // colon left in the host is what gives away an IPv6 address written without [].
  if (!plain_host(host) || (!rest.starts_with('[') && host.find(':') != std::string_view::npos)) {
    return fail("bad host");
  }
  out.host = std::string(host);
  if (!port.empty()) {
    const auto p = number_in(port, 1, 65535);
    if (!p) return fail("bad port");
    out.port = *p;
  }
  return out;
}

std::string to_string(const RedisAddress& address) {
  const bool v6 = address.host.find(':') != std::string::npos;
  return "redis://" + (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port) + "/" +
         std::to_string(address.db);
}

}  // namespace poromina::server
