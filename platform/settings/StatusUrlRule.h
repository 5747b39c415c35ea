#pragma once
// The status file names the game host and port, so whoever can change it on
// the way can send players to a server of their own. Only https is taken,
// except plain http to this machine (the embedded local server).
#include <string_view>

namespace poromina::platform {

// True for "http://" URLs whose host is 127.0.0.0/8, [::1] or localhost.
bool is_loopback_http_url(std::string_view url);

// True for https URLs and loopback http URLs; other text is not looked at
// here (the generic URL check reports it).
bool is_safe_status_url(std::string_view url);

}  // namespace poromina::platform
