/*
 * Drives the engine's UI controls and an audio source directly, without a game scene. The tests
 * place controls through a shared helper that hangs them under one "Canvas" object, then check
 * them through return values, drawn items, the event trace or the backend's audio log. Pointer
 * state is read only after a stepped frame, while the setters and click() are checked at once,
 * with no step between.
 */
#include <gtest/gtest.h>

#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Dropdown.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "tests/support/EngineFixture.h"

namespace poromina {
namespace {

using engine::GameObject;

class Ui : public testing::EngineFixture {
 protected:
  // Built by a member initializer, which runs after the EngineFixture base is constructed, so
  // `engine` is ready, and before a test body can call element().
  GameObject& canvas = [this]() -> GameObject& {
    GameObject& c = engine.create_object("Canvas");
    c.add_component<engine::Canvas>();
    return c;
  }();

  // The parent is set before the local position, so `at` is an offset from the canvas: {0, -500}
  // is 500 units below its centre.
  GameObject& element(const std::string& name, engine::Vec2 at, engine::Vec2 size) {
    GameObject& o = engine.create_object(name);
    o.set_parent(&canvas, false);
    o.set_local_position({at.x, at.y, 0});
    o.add_component<engine::RectTransform>().set_size(size);
    return o;
  }
};

TEST_F(Ui, PointerOverTestFollowsRectanglesThatTakePointers) {
  // 720 x 1280 is the reference size: one canvas unit is one pixel.
  GameObject& button = element("Button", {0, -500}, {200, 100});
  button.get_component<engine::RectTransform>()->set_raycast_target(true);
  element("Label", {0, 0}, {720, 1280});  // a label does not take pointers
  // The button's centre is at 360 + 0 and 640 - 500, so it covers x 260 to 460 and y 90 to 190.
  // Its corner (460, 190) still counts, x = 461 does not, and (360, 640) meets just the label.
  struct Case {
    engine::Vec2 screen;
    bool over;
  } cases[] = {{{360, 140}, true}, {{460, 190}, true}, {{461, 140}, false}, {{360, 640}, false}};
  for (const Case& c : cases) {
    engine.input().press(0, c.screen);
    step();
    EXPECT_EQ(engine.is_pointer_over_ui(0), c.over) << c.screen.x << "," << c.screen.y;
    // The finger is lifted and a frame passed before the next case presses finger 0 again.
    engine.input().release(0);
    step();
  }
  button.set_active(false);
  engine.input().press(0, {360, 140});
  step();
  EXPECT_FALSE(engine.is_pointer_over_ui(0)) << "hidden controls take no pointers";
}

TEST_F(Ui, ButtonsRunHandlersOnlyWhileShownAndInteractable) {
  GameObject& o = element("OK", {0, 0}, {100, 50});
  auto& button = o.add_component<engine::Button>();
  int clicks = 0;
  button.add_listener([&] { ++clicks; });
  EXPECT_TRUE(button.click());
  button.set_interactable(false);
  EXPECT_FALSE(button.click());
  button.set_interactable(true);
  o.set_active(false);
  EXPECT_FALSE(button.click());
  // One click in all: the two refused calls returned false and also left the handler alone.
  EXPECT_EQ(clicks, 1);
}

// "ゴブリン" is 4 characters but 12 bytes in UTF-8. A limit counted in bytes would keep just "ゴ"
// instead of three characters.
TEST_F(Ui, InputFieldCutsAtTheCharacterLimitInCharacters) {
  auto& field = element("inputfield1", {0, 0}, {300, 60}).add_component<engine::InputField>();
  field.set_character_limit(3);
  struct Case {
    const char* typed;
    const char* kept;
  } cases[] = {{"ab", "ab"}, {"abcd", "abc"}, {"ゴブリン", "ゴブリ"}, {"", ""}};
  for (const Case& c : cases) {
    field.set_text(c.typed);
    EXPECT_EQ(field.text(), c.kept);
  }
}

// The player sees the limit: "n/limit" under the field, red for a moment
// when typing was cut at it.
TEST_F(Ui, AFieldShowingItsCountTurnsRedWhenTypingIsCut) {
  auto& field = element("inputfield1", {0, 0}, {300, 60}).add_component<engine::InputField>();
  field.set_character_limit(8);
  field.set_shows_count(true);
  // Draws the field into a fresh list and returns a copy of its count item. Without such an item
  // it returns a default one, and the content checks then fail.
  const auto count = [&]() {
    engine::DrawList frame;
    field.draw(frame);
    for (const auto& item : frame.items) {
      if (item.path == "Canvas/inputfield1/Count") return item;
    }
    return engine::DrawItem{};
  };
  field.set_text("ジャン");
  EXPECT_EQ(count().content, "3/8");
  const float calm = count().color.r;
  // 3 + 6 = 9 characters against a limit of 8, so the last "e" is dropped.
  field.set_text("ジャンPierre");
  EXPECT_EQ(field.text(), "ジャンPierr");
  EXPECT_EQ(count().content, "8/8");
  EXPECT_GT(count().color.r, calm);
  EXPECT_LT(count().color.g, 0.2f) << "red while the cut is fresh";
  EXPECT_GE(count().shape.font_size, engine::kSmallestReadableText);
}

TEST_F(Ui, DropdownKeepsItsValueInsideTheOptions) {
  auto& dropdown = element("dropdown2", {0, 0}, {300, 60}).add_component<engine::Dropdown>();
  dropdown.add_options({"Please select", "Japan", "Korea"});
  dropdown.set_value(2);
  EXPECT_EQ(dropdown.caption(), "Korea");
  // Index 9 is past the last option, 2, which must stay selected.
  dropdown.set_value(9);
  EXPECT_EQ(dropdown.value(), 2);
  dropdown.clear_options();
  EXPECT_EQ(dropdown.value(), 0);
  EXPECT_EQ(dropdown.caption(), "");
}

TEST_F(Ui, TextChangesAndSoundsGoToTheTraceAndTheBackend) {
  auto& text = element("text1", {0, 0}, {300, 60}).add_component<engine::Text>("こんにちは");
  text.set_text("Please set your nickname");
  // The same string again adds no event, so the trace holds one.
  text.set_text("Please set your nickname");
  ASSERT_EQ(events("text").size(), 1u);
  EXPECT_EQ(events("text")[0]["path"], "Canvas/text1");

  GameObject& sound = engine.create_object("SmashSoundObject");
  auto& source = sound.add_component<engine::AudioSource>();
  source.set_clip({"smash", 0.3f});
  source.play_one_shot(source.clip());
  source.play_one_shot(source.clip());
  EXPECT_EQ(backend.audio_log().played().size(), 2u) << "one-shot plays overlap";
  ASSERT_EQ(events("sound").size(), 2u);
  EXPECT_EQ(events("sound")[0]["name"], "SmashSoundObject");
}

}  // namespace
}  // namespace poromina
