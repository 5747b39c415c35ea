#pragma once
// A bare player on the wire: logs in, sends one kill report at once and says
// BYE, as a client does whose kills were kept while the server was away.

#include <cstdint>
#include <string>

namespace poromina::drills {

// false when the login is not welcomed.
bool log_in_and_report(std::uint16_t port, const std::string& guid, const std::string& name, int kills);

}  // namespace poromina::drills
