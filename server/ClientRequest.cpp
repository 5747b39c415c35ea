/*
 * Turns the bytes of one client message into a typed request or a reason for the log. The 16-bit
 * code at offset 0 picks the request, and its fields follow from offset 2. Each read gives an
 * empty optional when the message is too short, so a decoder tests its fields before using them.
 */
#include "server/ClientRequest.h"

#include "server/LittleEndian.h"
#include "server/TextRules.h"

namespace poromina::server {
namespace {

DecodedRequest ok(ClientRequest request) {
  return DecodedRequest{DecodedRequest::Outcome::Ok, std::move(request), {}};
}

DecodedRequest malformed(std::string problem) {
  return DecodedRequest{DecodedRequest::Outcome::Malformed, std::nullopt, std::move(problem)};
}

// Maps by cases instead of a cast, so a number such as 3 can't become a `RankingType` with no
// name.
std::optional<RankingType> ranking_type(std::int16_t raw) {
  switch (raw) {
    case 0: return RankingType::Daily;
    case 1: return RankingType::Total;
    case 2: return RankingType::Peripheral;
    default: return std::nullopt;
  }
}

template <typename Request>
DecodedRequest decode_ranking(const ByteReader& in, const char* what) {
  const auto raw = in.i16(2);
  if (!raw) return malformed(std::string(what) + " shorter than 4 bytes");
  const auto type = ranking_type(*raw);
  if (!type) return malformed(std::string(what) + " with unknown ranking type " + std::to_string(*raw));
  return ok(Request{*type});
}

DecodedRequest decode_extermination(const ByteReader& in) {
  const auto kills = in.i16(2);
  const auto prefecture = in.i16(4);
  const auto country = in.i16(6);
  // The last field takes bytes 6 and 7, so a 7-byte message fails here.
  if (!kills || !prefecture || !country) return malformed("kill report shorter than 8 bytes");
  // Zero kills pass; the 16-bit field caps a report at 32767.
  if (*kills < 0) return malformed("kill report with negative count " + std::to_string(*kills));
  return ok(ExterminationReport{*kills, *prefecture, *country});
}

DecodedRequest decode_chat(const ByteReader& in) {
  // The length counts bytes, not characters: with 5 here, the message must hold at least 4 + 5 = 9
  // bytes. A length of 0 is not refused by itself.
  const auto n = in.u16(2);
  if (!n) return malformed("chat shorter than 4 bytes");
  auto text = in.text(4, *n);
  if (!text) return malformed("chat text of " + std::to_string(*n) + " bytes runs past the message");
  if (!is_valid_utf8(*text)) return malformed("chat text is not valid UTF-8");
  return ok(ChatSend{std::move(*text)});
}

}  // namespace

DecodedRequest decode_client_request(std::span<const std::uint8_t> message) {
  const ByteReader in(message);
  const auto code = in.i16(0);
  if (!code) return malformed("message shorter than its code");
  namespace rc = request_code;
  switch (*code) {
    case rc::kInformation: return ok(InformationRequest{});
    case rc::kPopulation: return ok(PopulationRequest{});
    case rc::kLoginNum: return ok(LoginNumRequest{});
    case rc::kRequestChat: return ok(ChatHistoryRequest{});
    case rc::kPrefectureSet: {
      // Only the length is checked; the number passes on as sent, negative ones included.
      const auto v = in.i16(2);
      if (!v) return malformed("prefecture setting shorter than 4 bytes");
      return ok(PrefectureSet{*v});
    }
    case rc::kCountrySet: {
      const auto v = in.i16(2);
      if (!v) return malformed("country setting shorter than 4 bytes");
      return ok(CountrySet{*v});
    }
    case rc::kExtermination: return decode_extermination(in);
    case rc::kRanking: return decode_ranking<PlayerRankingRequest>(in, "ranking request");
    case rc::kPrefectureRanking: return decode_ranking<PrefectureRankingRequest>(in, "prefecture ranking request");
    case rc::kCountryRanking: return decode_ranking<CountryRankingRequest>(in, "country ranking request");
    case rc::kSendChat: return decode_chat(in);
    default:
      // Kept apart from `Malformed`, so a caller can tell a code it doesn't know from a broken
      // message.
      return DecodedRequest{DecodedRequest::Outcome::UnknownCode, std::nullopt,
                            "unknown message code " + std::to_string(*code)};
  }
}

}  // namespace poromina::server
