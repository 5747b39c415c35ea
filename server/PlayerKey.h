#pragma once
// The guid is all a client shows to be a player, so it is kept and logged
// only in derived forms: a digest as the stored key, a short prefix in logs.

#include <string>
#include <string_view>

namespace poromina::server {

// Lower-case hex SHA-256 of the guid.
std::string player_key(std::string_view guid);
// Enough of the guid to follow one player through the log.
std::string guid_label(std::string_view guid);

}  // namespace poromina::server
