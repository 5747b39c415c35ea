#pragma once
// Reason byte of the BYE frames this server sends.

#include <cstdint>

namespace poromina::server {

enum class ByeReason : std::uint8_t {
  Normal = 0,
  ProtocolError = 1,
  BadHello = 2,
  Replaced = 3,  // the same guid logged in again elsewhere
  Shutdown = 4,
  Timeout = 5,
  TooManyRejected = 6,
};

}  // namespace poromina::server
