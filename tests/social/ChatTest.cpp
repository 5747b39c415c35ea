/*
 * Presses the chat panel's send button against a link that records outgoing messages, and checks
 * what the input field accepts. The countdown text object is also the send lock: while it is
 * active a click sends nothing and the typed line stays. The parameterised cases only set text and
 * read it back, so they send nothing.
 */
#include <gtest/gtest.h>

#include "app/SceneParts.h"
#include "platform/engine/ui/InputField.h"
#include "social/ChatScript.h"
#include "tests/social/SocialRig.h"

namespace poromina {
namespace {

class ChatSend : public testing::SocialRig {
 protected:
  // The 12 is the input's byte limit, on which the typed cases below depend. The trace is cleared
  // last so that sounds are counted from the test's own clicks.
  ChatSend() {
    chat = &app::build_chat_panel(*canvas, 12);
    timer = &app::make_text(*canvas, "TextChatTimer", {}, {100.0f, 50.0f}, "");
    timer->game_object().set_active(false);
    game_scene->chat_timer = timer;
    game_scene->chat_time = 10;
    step();
    engine.trace().clear_captured();
  }

  // A chat line opens with code 108 as two little-endian bytes; the size check comes first so that
  // a shorter message is not indexed.
  std::size_t chats_sent() const {
    std::size_t n = 0;
    for (const auto& m : link().sent()) n += m.size() >= 2 && m[0] == 108 && m[1] == 0 ? 1U : 0U;
    return n;
  }

  ChatScript* chat = nullptr;
  engine::Text* timer = nullptr;
};

TEST_F(ChatSend, SendsTheLineClearsTheInputAndStartsTheCountdown) {
  chat->chat_text->set_text("hello");
  chat->on_click();
  EXPECT_EQ(chats_sent(), 1U);
  // Code 108, length 5, then the five bytes with no terminator.
  EXPECT_EQ(link().sent().back(), (test::Bytes{108, 0, 5, 0, 'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(chat->chat_text->text(), "");
  EXPECT_EQ(game_scene->chat_current_time, 10);
  EXPECT_TRUE(timer->game_object().active_self());
  EXPECT_EQ(sounds("DecisionSound1Object"), 1U);
}

TEST_F(ChatSend, EmptyInputOrARunningCountdownSendNothing) {
  chat->on_click();
  timer->game_object().set_active(true);
  chat->chat_text->set_text("wait");
  chat->on_click();
  EXPECT_EQ(chats_sent(), 0U);
  EXPECT_EQ(chat->chat_text->text(), "wait");  // kept for when the countdown ends
  // A refused click still sounds, so two clicks give two.
  EXPECT_EQ(sounds("DecisionSound1Object"), 2U);
}

TEST_F(ChatSend, WithoutAuthenticationTheInputClearsAndTheCountdownStillStarts) {
  session->game_server->cstatus = CONNECTION_STATUS::IN_CONNECTION;
  chat->chat_text->set_text("lost");
  chat->on_click();
  EXPECT_EQ(chats_sent(), 0U);
  EXPECT_EQ(chat->chat_text->text(), "");
  EXPECT_TRUE(timer->game_object().active_self());
}

struct TypedCase {
  const char* typed;
  const char* kept;
};

class ChatInput : public ChatSend, public ::testing::WithParamInterface<TypedCase> {};

// The reference server refuses control characters and lines over its limit
// (12 bytes here); the input never holds such a line.
TEST_P(ChatInput, RefusesControlCharactersAndStopsAtTheByteLimit) {
  chat->chat_text->set_text(GetParam().typed);
  EXPECT_EQ(chat->chat_text->text(), GetParam().kept);
}

// The bytes C2 85 are one control character in UTF-8, so both go. The colour tag is exactly 12
// bytes with its x and fits whole.
INSTANTIATE_TEST_SUITE_P(
    Typed, ChatInput,
    ::testing::Values(TypedCase{"a\tb\nc", "abc"}, TypedCase{"x\x7fy", "xy"}, TypedCase{"c1\xc2\x85!", "c1!"},
                      TypedCase{"abcdefghijklmnop", "abcdefghijkl"},
                      // 4 characters of 3 bytes: the 13th byte would split one.
                      TypedCase{"\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a", "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88"},
                      TypedCase{"<color=red>x", "<color=red>x"}));

}  // namespace
}  // namespace poromina
