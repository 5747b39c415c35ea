#pragma once
// The link has no logger of the client to call into, so problems go to stderr.

#include <string_view>

namespace linkwell {

void log_problem(int slot, std::string_view what);

}  // namespace linkwell
