#pragma once
// The messages a client sends inside DATA frames, decoded and length-checked.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace poromina::server {

namespace request_code {
inline constexpr std::int16_t kInformation = 100;
inline constexpr std::int16_t kPrefectureSet = 101;
inline constexpr std::int16_t kCountrySet = 102;
inline constexpr std::int16_t kPopulation = 103;
inline constexpr std::int16_t kExtermination = 104;
inline constexpr std::int16_t kRanking = 105;
inline constexpr std::int16_t kPrefectureRanking = 106;
inline constexpr std::int16_t kCountryRanking = 107;
inline constexpr std::int16_t kSendChat = 108;
inline constexpr std::int16_t kLoginNum = 109;
inline constexpr std::int16_t kRequestChat = 110;
}  // namespace request_code

enum class RankingType : std::int16_t { Daily = 0, Total = 1, Peripheral = 2 };

struct InformationRequest {};
struct PrefectureSet {
  std::int16_t prefecture = 0;
};
struct CountrySet {
  std::int16_t country = 0;
};
struct PopulationRequest {};
struct ExterminationReport {
  std::int16_t kills = 0;
  std::int16_t prefecture = 0;
  std::int16_t country = 0;
};
struct PlayerRankingRequest {
  RankingType type = RankingType::Total;
};
struct PrefectureRankingRequest {
  RankingType type = RankingType::Total;
};
struct CountryRankingRequest {
  RankingType type = RankingType::Total;
};
struct ChatSend {
  std::string text;
};
struct LoginNumRequest {};
struct ChatHistoryRequest {};

using ClientRequest =
    std::variant<InformationRequest, PrefectureSet, CountrySet, PopulationRequest, ExterminationReport,
                 PlayerRankingRequest, PrefectureRankingRequest, CountryRankingRequest, ChatSend,
                 LoginNumRequest, ChatHistoryRequest>;

struct DecodedRequest {
  enum class Outcome { Ok, Malformed, UnknownCode };
  Outcome outcome = Outcome::Malformed;
  std::optional<ClientRequest> request;
  std::string problem;  // why it was not Ok, for the log
};

// Checks each field's end against the message length, as the client does for
// the server's messages; bytes after the last needed field are ignored.
DecodedRequest decode_client_request(std::span<const std::uint8_t> message);

}  // namespace poromina::server
