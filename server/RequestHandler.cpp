#include "server/RequestHandler.h"

#include <utility>
#include <variant>

#include "server/TextRules.h"

namespace poromina::server {
namespace {

HandleResult reply(Message message) {
  HandleResult out;
  out.replies.push_back(std::move(message));
  return out;
}

HandleResult rejected(std::string problem) {
  HandleResult out;
  out.verdict = HandleResult::Verdict::Rejected;
  out.problem = std::move(problem);
  return out;
}

Message chat_message(const ChatLine& line) {
  // Lines are checked to fit before they are stored, so this cannot fail.
  auto encoded = encode_chat(ChatLineView{line.name, line.rank, line.text, line.stamp});
  return encoded ? std::move(*encoded) : Message{};
}

}  // namespace

RequestHandler::RequestHandler(World& world, HandlerSettings settings)
    : world_(world), settings_(std::move(settings)) {}

HandleResult RequestHandler::handle(PlayerId player, std::span<const std::uint8_t> message) {
  DecodedRequest decoded = decode_client_request(message);
  switch (decoded.outcome) {
    case DecodedRequest::Outcome::Malformed: return rejected(std::move(decoded.problem));
    case DecodedRequest::Outcome::UnknownCode: {
      HandleResult out;
      out.verdict = HandleResult::Verdict::Unknown;
      out.problem = std::move(decoded.problem);
      return out;
    }
    case DecodedRequest::Outcome::Ok: break;
  }
  return std::visit([&](const auto& request) { return answer(player, request); }, *decoded.request);
}

HandleResult RequestHandler::answer(PlayerId, const InformationRequest&) {
  if (settings_.information.empty()) return {};
  auto encoded = encode_information(settings_.information);
  if (!encoded) return {};
  return reply(std::move(*encoded));
}

HandleResult RequestHandler::answer(PlayerId player, const PrefectureSet& r) {
  world_.set_area(player, AreaKind::Prefecture, r.prefecture);
  return {};
}

HandleResult RequestHandler::answer(PlayerId player, const CountrySet& r) {
  world_.set_area(player, AreaKind::Country, r.country);
  return {};
}

HandleResult RequestHandler::answer(PlayerId player, const PopulationRequest&) {
  const PlayerStanding s = world_.standing(player);
  return reply(encode_population(s.population, s.total, s.rank, s.lap));
}

HandleResult RequestHandler::answer(PlayerId player, const ExterminationReport& r) {
  const KillOutcome outcome =
      world_.report_kills(player, static_cast<std::uint32_t>(r.kills), r.prefecture, r.country);
  HandleResult out;
  if (outcome.accepted < outcome.requested) {
    out.note = "kill report of " + std::to_string(outcome.requested) + " capped to " +
               std::to_string(outcome.accepted);
  }
  if (outcome.laps_started > 0) {
    if (!out.note.empty()) out.note += "; ";
    out.note += "lap " + std::to_string(world_.counters().lap) + " started";
  }
  return out;
}

HandleResult RequestHandler::answer(PlayerId player, const PlayerRankingRequest& r) {
  PlayerRanking ranking;
  switch (r.type) {
    case RankingType::Total: ranking = world_.total_ranking(player); break;
    case RankingType::Peripheral: ranking = world_.peripheral_ranking(player); break;
    case RankingType::Daily: ranking = world_.daily_ranking(player); break;
  }
  return reply(encode_player_ranking(ranking.head, ranking.rows));
}

// Areas keep all-time totals only, so every ranking type gets the same list.
HandleResult RequestHandler::answer(PlayerId player, const PrefectureRankingRequest&) {
  const AreaRanking ranking = world_.area_ranking(player, AreaKind::Prefecture);
  return reply(encode_area_ranking(
      AreaRankingHead{reply_code::kPrefectureRanking, ranking.own_rank, ranking.own_points}, ranking.rows));
}

HandleResult RequestHandler::answer(PlayerId player, const CountryRankingRequest&) {
  const AreaRanking ranking = world_.area_ranking(player, AreaKind::Country);
  return reply(encode_area_ranking(
      AreaRankingHead{reply_code::kCountryRanking, ranking.own_rank, ranking.own_points}, ranking.rows));
}

HandleResult RequestHandler::answer(PlayerId player, const ChatSend& r) {
  if (r.text.empty()) return rejected("empty chat text");
  if (r.text.size() > settings_.max_chat_bytes) {
    return rejected("chat text of " + std::to_string(r.text.size()) + " bytes, limit " +
                    std::to_string(settings_.max_chat_bytes));
  }
  if (has_control_characters(r.text)) return rejected("chat text holds control characters");
  const std::string& name = world_.player(player).name;
  if (!encode_chat(ChatLineView{name, 0, r.text, chat_stamp(LocalTime{})})) {
    return rejected("chat line does not fit one message");
  }
  HandleResult out;
  out.broadcast = chat_message(world_.add_chat(player, r.text));
  return out;
}

HandleResult RequestHandler::answer(PlayerId, const LoginNumRequest&) {
  return reply(encode_login_num(world_.online_count()));
}

HandleResult RequestHandler::answer(PlayerId, const ChatHistoryRequest&) {
  HandleResult out;
  for (const ChatLine& line : world_.recent_chat()) out.replies.push_back(chat_message(line));
  return out;
}

}  // namespace poromina::server
