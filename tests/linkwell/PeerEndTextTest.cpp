/*
 * Pins the exact wording made from a BYE body and from a refused WELCOME, so a changed phrase or
 * number fails here.
 */
#include "linkwell/PeerEndText.h"

#include <gtest/gtest.h>

#include <vector>

namespace linkwell {
namespace {

// What the one stderr line says about the server's end of a link.
TEST(PeerEndText, NamesTheServersReason) {
  // An empty body reads as reason 0, the byte after the reason in {6, 9} changes nothing, and a
  // number without a name still gives a full line.
  const struct {
    std::vector<std::uint8_t> body;
    const char* text;
  } byes[] = {
      {{}, "the server said BYE 0 (normal)"},
      {{1}, "the server said BYE 1 (protocol error)"},
      {{2}, "the server said BYE 2 (bad HELLO)"},
      {{4}, "the server said BYE 4 (server stopping)"},
      {{6, 9}, "the server said BYE 6 (too many rejected messages)"},
      {{200}, "the server said BYE 200 (unknown reason)"},
  };
  for (const auto& c : byes) EXPECT_EQ(bye_text(c.body), c.text);
  EXPECT_EQ(welcome_refusal_text(wire::WelcomeResult::UpdateRequired), "the server wants a newer client (WELCOME 1)");
  EXPECT_EQ(welcome_refusal_text(wire::WelcomeResult::ServerFull), "the server is full (WELCOME 2)");
}

}  // namespace
}  // namespace linkwell
