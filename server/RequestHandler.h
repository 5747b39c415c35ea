#pragma once
// Turns one client message into the server's answers: replies for the sender
// and, for chat, one message for every player. No sockets here, so every
// request can be tested as bytes in, bytes out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <span>
#include <string>
#include <vector>

#include "server/ChatOutcome.h"
#include "server/ClientRequest.h"
#include "server/KillAllowance.h"
#include "server/Moderation.h"
#include "server/RateBucket.h"
#include "server/Replies.h"
#include "server/ServerMessage.h"
#include "server/World.h"

namespace poromina::server {

struct HandlerSettings {
  std::string information;
  std::size_t max_chat_bytes = 400;
  // Area numbers of the client's tables; 0 is "not chosen".
  std::int16_t max_prefecture = 48;
  std::int16_t max_country = 20;
  // Chat lines a player may send; 0 for no limit. The client's countdown
  // lets a player send one line every few seconds.
  double chat_lines_per_minute = 0;
  std::size_t chat_burst = 5;
};

// Who sent the message, as far as the limits care.
struct Sender {
  std::chrono::steady_clock::time_point now{};
  KillAllowance* address_kills = nullptr;  // shared by the sender's address; none: no such limit
  RateBucket* address_chat = nullptr;      // the same for chat lines
  bool muted = false;                      // the sender's chat lines reach only the sender
  const Moderation* moderation = nullptr;  // the blocked words; none: no such rule
};

struct HandleResult {
  enum class Verdict {
    Answered,  // handled (possibly with no reply)
    Rejected,  // malformed or not allowed: dropped, and counts against the sender
    Unknown,   // a code this server does not know: dropped, but not held against the sender
  };
  Verdict verdict = Verdict::Answered;
  std::string problem;  // why Rejected or Unknown
  std::string note;     // something worth a log line even though it was answered
  std::string note_kind;  // when not empty, such notes may repeat and are summarised under it
  Replies replies;
  std::optional<Message> broadcast;
  std::optional<ChatLine> said;  // the chat line that `broadcast` carries
  std::optional<ChatOutcome> chat;  // for a chat line: what became of it
  std::uint32_t kills_accepted = 0;  // for a kill report
};

class RequestHandler {
 public:
  RequestHandler(World& world, HandlerSettings settings);

  HandleResult handle(PlayerId player, std::span<const std::uint8_t> message, const Sender& sender = {});
  void set_settings(HandlerSettings settings) { settings_ = std::move(settings); }

 private:
  std::optional<std::string> area_problem(std::int16_t prefecture, std::int16_t country) const;
  bool chat_allowed(PlayerId player, std::chrono::steady_clock::time_point now);

  HandleResult answer(PlayerId player, const InformationRequest&);
  HandleResult answer(PlayerId player, const PrefectureSet& r);
  HandleResult answer(PlayerId player, const CountrySet& r);
  HandleResult answer(PlayerId player, const PopulationRequest&);
  HandleResult answer(PlayerId player, const ExterminationReport& r);
  HandleResult answer(PlayerId player, const PlayerRankingRequest& r);
  HandleResult answer(PlayerId player, const PrefectureRankingRequest& r);
  HandleResult answer(PlayerId player, const CountryRankingRequest& r);
  HandleResult answer(PlayerId player, const ChatSend& r);
  HandleResult answer(PlayerId player, const LoginNumRequest&);
  HandleResult answer(PlayerId player, const ChatHistoryRequest&);

  World& world_;
  HandlerSettings settings_;
  Sender sender_;  // of the message being handled
  std::unordered_map<PlayerId, RateBucket> chat_buckets_;
};

}  // namespace poromina::server
