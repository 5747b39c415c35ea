#pragma once
// The link's information codes and byte strings under the short names the
// link tests compare with, for both transports.

#include <cstdint>
#include <vector>

#include "serverlink/native_link/linkwell.h"

namespace linkwell::test {

using Codes = std::vector<std::int32_t>;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int32_t kCannotConnect = LINKWELL_INFO_CANNOT_CONNECT;
inline constexpr std::int32_t kSocketSet = LINKWELL_INFO_SOCKET_SET;
inline constexpr std::int32_t kDisconnected = LINKWELL_INFO_D_CONNECTED;
inline constexpr std::int32_t kNoHeartbeat = LINKWELL_INFO_CANNOT_HEARTBEAT;
inline constexpr std::int32_t kAuthenticated = LINKWELL_INFO_AUTHENTICATION_COMPLETION;
inline constexpr std::int32_t kUpdate = LINKWELL_INFO_REQUIRE_UPDATE;
inline constexpr std::int32_t kFull = LINKWELL_INFO_SERVER_FULL;

}  // namespace linkwell::test
