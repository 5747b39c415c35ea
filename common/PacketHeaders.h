#pragma once
// Message codes of the game protocol, the first 16 bits of every message.

#include <cstdint>

namespace poromina {

enum class PACK_SEND_HEADER : std::int16_t {
  CS_INFORMATION = 100,
  CS_PREFECTURE_SET = 101,
  CS_COUNTRY_SET = 102,
  CS_POPULATION = 103,
  CS_EXTERMINATION = 104,
  CS_RANKING = 105,
  CS_PREFECTURE_RANKING = 106,
  CS_COUNTRY_RANKING = 107,
  CS_SEND_CHAT = 108,
  CS_LOGIN_NUM = 109,
  CS_REQUEST_CHAT = 110,
};

enum class PACK_RECV_HEADER : std::int16_t {
  SC_INFORMATION = 100,
  SC_POPULATION = 101,
  SC_RANKING = 102,
  SC_PREFECTURE_RANKING = 103,
  SC_COUNTRY_RANKING = 104,
  SC_SEND_CHAT = 105,
  SC_LOGIN_NUM = 106,
};

}  // namespace poromina
