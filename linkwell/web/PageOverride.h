#pragma once
// Whether the page may follow its own query (?link=, ?status=) to another
// server. The query is anyone's to write: a link to the real page with
// ?link= pointing elsewhere would send the player's guid, its only
// credential, to whoever runs that elsewhere. So a query counts only on a
// page served from loopback (a developer's machine), and even there only
// towards loopback or a host the page's own server names (/link.json).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkwell::web {

// The host of "scheme://host[:port][/...]", lower case and without an IPv6
// address's brackets; none when there is no host, or the URL names a user
// ("scheme://user@host", which shows one host and goes to another).
std::optional<std::string> url_host(std::string_view url);

// localhost, 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

// Nothing when a page whose origin is `page_origin` ("http://host:port")
// may go to `target`; otherwise why not, for the page's log.
std::optional<std::string> override_refused(std::string_view page_origin, std::string_view target,
                                            const std::vector<std::string>& named_hosts);

// "a,b" as {"a", "b"}; empty items are left out.
std::vector<std::string> split_hosts(std::string_view list);

}  // namespace linkwell::web
