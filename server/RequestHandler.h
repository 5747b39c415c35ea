#pragma once
// Turns one client message into the server's answers: replies for the sender
// and, for chat, one message for every player. No sockets here, so every
// request can be tested as bytes in, bytes out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/ClientRequest.h"
#include "server/ServerMessage.h"
#include "server/World.h"

namespace poromina::server {

struct HandlerSettings {
  std::string information;
  std::size_t max_chat_bytes = 400;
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
  std::vector<Message> replies;
  std::optional<Message> broadcast;
};

class RequestHandler {
 public:
  RequestHandler(World& world, HandlerSettings settings);

  HandleResult handle(PlayerId player, std::span<const std::uint8_t> message);
  void set_settings(HandlerSettings settings) { settings_ = std::move(settings); }

 private:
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
};

}  // namespace poromina::server
