#pragma once
// Area numbers in a loaded world against the configured tables: a number no
// client can show would otherwise become a ranking row (or a player's
// setting) that no message sent since could have made.

#include <cstdint>
#include <string>

#include "server/WorldRecords.h"

namespace poromina::server {

// Empty when every stored area number is within 1..max (0 allowed for a
// player's "not chosen"); otherwise the first row that is not, named.
std::string stored_area_problem(const WorldSnapshot& snapshot, std::int16_t max_prefecture, std::int16_t max_country);

}  // namespace poromina::server
