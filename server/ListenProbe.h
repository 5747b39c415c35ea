#pragma once
// Why an address cannot be listened on, for a listener (cpp-httplib's) that
// only reports that it failed: the bind is tried again here to get the reason.

#include <string>

#include "server/ServerConfig.h"

namespace poromina::server {

// "address already in use", "cannot find host ...", or "unknown reason" when
// the second try works.
std::string why_cannot_listen(const Endpoint& where);

}  // namespace poromina::server
