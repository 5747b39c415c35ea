/*
 * Turns the server's parting byte, or its refusal, into one line of text.
 */
#include "linkwell/PeerEndText.h"

#include <array>
#include <string_view>

namespace linkwell {

std::string bye_text(std::span<const std::uint8_t> body) {
  constexpr std::array<std::string_view, 7> kReasons = {
      "normal",  "protocol error",    "bad HELLO", "replaced by a newer login", "server stopping",
      "timeout", "too many rejected messages"};
  // Bytes after the first are ignored.
  const unsigned reason = body.empty() ? 0U : body[0];
  // The code is the index into kReasons, so the table's order matters. From 7 up the number is
  // still shown: 9 gives "BYE 9 (unknown reason)".
  const std::string_view name = reason < kReasons.size() ? kReasons[reason] : std::string_view("unknown reason");
  return "the server said BYE " + std::to_string(reason) + " (" + std::string(name) + ")";
}

std::string welcome_refusal_text(wire::WelcomeResult result) {
  switch (result) {
    case wire::WelcomeResult::UpdateRequired: return "the server wants a newer client (WELCOME 1)";
    case wire::WelcomeResult::ServerFull: return "the server is full (WELCOME 2)";
    case wire::WelcomeResult::Accepted: break;
  }
  return "the server accepted (WELCOME 0)";
}

}  // namespace linkwell
