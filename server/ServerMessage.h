#pragma once
// The messages the server sends inside DATA frames. Every encoder keeps the
// result within one message (1448 bytes): ranking rows that do not fit are cut.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/LittleEndian.h"

namespace poromina::server {

namespace reply_code {
inline constexpr std::int16_t kInformation = 100;
inline constexpr std::int16_t kPopulation = 101;
inline constexpr std::int16_t kRanking = 102;
inline constexpr std::int16_t kPrefectureRanking = 103;
inline constexpr std::int16_t kCountryRanking = 104;
inline constexpr std::int16_t kSendChat = 105;
inline constexpr std::int16_t kLoginNum = 106;
}  // namespace reply_code

inline constexpr std::size_t kMaxMessageBytes = 1448;

using Message = std::vector<std::uint8_t>;

struct NamedRow {
  std::string name;
  std::uint64_t points = 0;
};

struct AreaRow {
  std::int16_t number = 0;
  std::uint64_t points = 0;
};

struct PlayerRankingHead {
  std::int16_t type = 0;
  std::uint64_t my_rank = 0;
  std::uint64_t ranked_players = 0;  // the field the client does not read
};

struct AreaRankingHead {
  std::int16_t code = reply_code::kPrefectureRanking;
  std::uint64_t own_rank = 0;
  std::uint64_t own_points = 0;
};

struct ChatLineView {
  std::string_view name;
  std::uint64_t rank = 0;
  std::string_view text;
  std::string_view stamp;
};

// Information texts are limited to what fits; nullopt when it does not.
std::optional<Message> encode_information(std::string_view text);
Message encode_population(std::uint64_t population, std::uint64_t total_points, std::uint64_t total_rank,
                          std::int16_t lap);
Message encode_player_ranking(const PlayerRankingHead& head, const std::vector<NamedRow>& rows);
Message encode_area_ranking(const AreaRankingHead& head, const std::vector<AreaRow>& rows);
// nullopt when the line does not fit one message.
std::optional<Message> encode_chat(const ChatLineView& line);
Message encode_login_num(std::uint64_t online);

// The answers every playing client asks for every few seconds, written into
// a caller's buffer so that answering them allocates nothing.
void write_population(ByteWriter& out, std::uint64_t population, std::uint64_t total_points, std::uint64_t total_rank,
                      std::int16_t lap);
void write_login_num(ByteWriter& out, std::uint64_t online);

// Bytes a chat line takes besides its three texts.
inline constexpr std::size_t kChatOverhead = 12;

}  // namespace poromina::server
