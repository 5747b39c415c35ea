/*
 * Turns the bytes of one client message into a HandleResult. handle() keeps the sender's limits,
 * decodes the message and passes the decoded request to the matching answer() overload, which
 * reads or changes the World and fills in replies, a broadcast, or a problem or note for the log.
 * Between messages the handler itself keeps only its settings, the last sender and a chat rate
 * bucket per player; the rest of the state lives in the World. Requests that carry values from the
 * client are checked before the World is changed, so a rejected message leaves it as it was.
 */
#include "server/RequestHandler.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "server/LittleEndian.h"
#include "server/TextRules.h"

namespace poromina::server {
namespace {

HandleResult reply(Message message) {
  HandleResult out;
  out.replies.add(std::move(message));
  return out;
}

HandleResult reply(const ByteWriter& message) {
  HandleResult out;
  out.replies.add(message.bytes());
  return out;
}

// The reply list stays empty: the client is told nothing, and the problem text is for the server's
// own use.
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

// The sender is stored before dispatch because the answer() overloads read their limits from
// sender_ and not from a parameter. It is overwritten by each call, so one handler can work on
// only one message at a time.
HandleResult RequestHandler::handle(PlayerId player, std::span<const std::uint8_t> message, const Sender& sender) {
  sender_ = sender;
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
  // Reached only for Ok, the one outcome for which the request is dereferenced. The visit needs an
  // answer() overload for each request type in the variant, or it does not compile.
  return std::visit([&](const auto& request) { return answer(player, request); }, *decoded.request);
}

HandleResult RequestHandler::answer(PlayerId, const InformationRequest&) {
  // With no text set, or one that does not encode, the request still counts as answered, just
  // without a reply.
  if (settings_.information.empty()) return {};
  auto encoded = encode_information(settings_.information);
  if (!encoded) return {};
  return reply(std::move(*encoded));
}

// Every number that is stored becomes a ranking row for good, so only the
// client's own tables are taken.
std::optional<std::string> RequestHandler::area_problem(std::int16_t prefecture, std::int16_t country) const {
  // Both limits are inclusive and 0 passes as "not chosen": with the default of 48, prefecture 48
  // is taken, while 49 and -1 are rejected.
  if (prefecture < 0 || prefecture > settings_.max_prefecture) {
    return "prefecture " + std::to_string(prefecture) + " is not 0 to " + std::to_string(settings_.max_prefecture);
  }
  if (country < 0 || country > settings_.max_country) {
    return "country " + std::to_string(country) + " is not 0 to " + std::to_string(settings_.max_country);
  }
  return std::nullopt;
}

HandleResult RequestHandler::answer(PlayerId player, const PrefectureSet& r) {
  // The 0 fills the country's place, so only the prefecture is really tested.
  if (auto problem = area_problem(r.prefecture, 0)) return rejected(std::move(*problem));
  world_.set_area(player, AreaKind::Prefecture, r.prefecture);
  return {};
}

HandleResult RequestHandler::answer(PlayerId player, const CountrySet& r) {
  if (auto problem = area_problem(0, r.country)) return rejected(std::move(*problem));
  world_.set_area(player, AreaKind::Country, r.country);
  return {};
}

HandleResult RequestHandler::answer(PlayerId player, const PopulationRequest&) {
  const PlayerStanding s = world_.standing(player);
  ByteWriter out;
  write_population(out, s.population, s.total, s.rank, s.lap);
  return reply(out);
}

HandleResult RequestHandler::answer(PlayerId player, const ExterminationReport& r) {
  // Checked before any kill is counted, so a report with a bad area adds nothing and uses none of
  // the address's credit.
  if (auto problem = area_problem(r.prefecture, r.country)) return rejected("kill report: " + *problem);
  const auto requested = static_cast<std::uint32_t>(r.kills);
  // The address's shared credit bounds what the player's own may accept.
  const std::uint32_t offered =
      sender_.address_kills ? std::min(requested, sender_.address_kills->available(sender_.now)) : requested;
  const KillOutcome outcome = world_.report_kills(player, offered, r.prefecture, r.country);
  // Only what the World accepted is charged. With 500 reported, 300 left for the address and 200
  // accepted by the World, 300 are offered, 200 are taken from the credit, and the note says 500
  // capped to 200.
  if (sender_.address_kills) sender_.address_kills->take(outcome.accepted, sender_.now);
  HandleResult out;
  out.kills_accepted = outcome.accepted;
  if (outcome.accepted < requested) {
    out.note = "kill report of " + std::to_string(requested) + " capped to " + std::to_string(outcome.accepted);
    out.note_kind = "capped kill reports";
  }
  // With a shared store this server's count is a guess: the store says
  // which server's batch ended the lap, and that one logs it.
  if (outcome.laps_started > 0 && !world_.expects_shared_views()) {
    if (!out.note.empty()) out.note += "; ";
    out.note += "lap " + std::to_string(world_.counters().lap) + " started";
    out.note_kind.clear();  // a new lap is always worth its own line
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

// The bucket is made at a player's first checked line, with the rate and burst set at that time.
// The limit per minute is divided by 60, so 12 lines a minute become 0.2 a second.
bool RequestHandler::chat_allowed(PlayerId player, std::chrono::steady_clock::time_point now) {
  if (settings_.chat_lines_per_minute <= 0) return true;
  auto found = chat_buckets_.find(player);
  if (found == chat_buckets_.end()) {
    found = chat_buckets_
                .emplace(player, RateBucket(settings_.chat_lines_per_minute / 60.0,
                                            static_cast<double>(settings_.chat_burst), now))
                .first;
  }
  return found->second.take_one(now);
}

HandleResult RequestHandler::answer(PlayerId player, const ChatSend& r) {
  // The pace is charged before the text is looked at, so lines rejected further down use it up
  // too.
  if (!chat_allowed(player, sender_.now)) return rejected("chat faster than the countdown allows");
  if (r.text.empty()) return rejected("empty chat text");
  if (r.text.size() > settings_.max_chat_bytes) {
    return rejected("chat text of " + std::to_string(r.text.size()) + " bytes, limit " +
                    std::to_string(settings_.max_chat_bytes));
  }
  if (has_control_characters(r.text)) return rejected("chat text holds control characters");
  const std::string& name = world_.player(player).name;
  // A trial encoding, made before anything is stored, whose result is thrown away. Rank 0 and an
  // empty time fill in, since the finished line comes from the World only later.
  if (!encode_chat(ChatLineView{name, 0, r.text, chat_stamp(LocalTime{})})) {
    return rejected("chat line does not fit one message");
  }
  // Past the pace of the sender's whole address the line is dropped, not
  // counted against the player: an honest player may share a busy address.
  if (sender_.address_chat && !sender_.address_chat->take_one(sender_.now)) {
    HandleResult out;
    out.note = "chat line dropped: the players behind this address together chat faster than allowed";
    out.note_kind = "chat over the address's pace";
    return out;
  }
  // Held lines are neither kept nor sent on: a muted sender sees its own
  // line as if it had gone out, a blocked one goes nowhere.
  if (sender_.muted) {
    HandleResult out;
    // The echo goes out as a reply only; broadcast and said stay unset, so no other player gets
    // the line.
    out.replies.add(chat_message(world_.chat_echo(player, r.text)));
    out.chat = ChatOutcome::Muted;
    out.note = "chat line of a muted player kept from the others";
    out.note_kind = "muted chat";
    return out;
  }
  // Tested after muting, so a muted player's line with a blocked word is still echoed back.
  if (sender_.moderation && sender_.moderation->blocks(r.text)) {
    HandleResult out;
    out.chat = ChatOutcome::Blocked;
    out.note = "chat line dropped: it holds a blocked word";
    out.note_kind = "blocked chat";
    return out;
  }
  HandleResult out;
  out.said = world_.add_chat(player, r.text);
  // Encoded from the line the World returned, so said has to be set first. The sender gets no
  // separate reply, as the broadcast goes to every player.
  out.broadcast = chat_message(*out.said);
  out.chat = ChatOutcome::Broadcast;
  return out;
}

HandleResult RequestHandler::answer(PlayerId, const LoginNumRequest&) {
  ByteWriter out;
  write_login_num(out, world_.online_count());
  return reply(out);
}

HandleResult RequestHandler::answer(PlayerId, const ChatHistoryRequest&) {
  HandleResult out;
  // One message per kept line, in the order the World gives them; an empty history sends nothing.
  for (const ChatLine& line : world_.recent_chat()) out.replies.add(chat_message(line));
  return out;
}

}  // namespace poromina::server
