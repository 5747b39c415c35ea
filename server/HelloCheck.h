#pragma once
// Whether a HELLO is let in.

#include <cstddef>
#include <string>

#include "linkwell/wire/Frame.h"
#include "server/ServerConfig.h"

namespace poromina::server {

struct HelloDecision {
  // Later: the host answers with Connection::complete_hello() once it has
  // looked the player up.
  enum class Verdict { Accept, UpdateRequired, ServerFull, BadGuid, Later };
  Verdict verdict = Verdict::Accept;
  // Why not accepted; when accepted, what was wrong with the nickname (empty
  // when nothing).
  std::string problem;
  std::string nickname;  // the name the player is kept under
};

// An old version is told to update before anything else is looked at. A guid
// that is already online takes over its own slot, so it is never "full". A
// nickname the text rules refuse is cleaned, not refused.
HelloDecision check_hello(const linkwell::wire::Hello& hello, const AdmissionRules& rules, std::size_t players_online,
                          bool guid_online);

}  // namespace poromina::server
