// The browser backend over a fake page: the page's pointer events as the
// game's fingers, typing through the text box into the focused field (early
// keys, edits, the input method, refused text), pause on the page's
// visibility, and frames drawn only when they change or are captured.

#include <gtest/gtest.h>

#include "platform/drivers/web/WebBackend.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "tests/platform/web/FakePage.h"

namespace poromina {
namespace {

using drivers::WebBackend;
using Kind = WebBackend::PointerKind;
using testing_web::fake_page;

class PauseCount final : public engine::Component {
 public:
  explicit PauseCount(int& pauses) : pauses_(pauses) {}
  void on_application_pause(bool paused) override { pauses_ += paused ? 1 : 0; }

 private:
  int& pauses_;
};

// A 720 x 1280 canvas: one canvas unit a pixel, canvas (0, 0) at screen (360, 640).
class WebBackendTest : public ::testing::Test {
 protected:
  WebBackendTest() {
    fake_page() = {};
    fake_page().pictures = {{"frame", {40, 40}}};
    backend = std::make_unique<WebBackend>([](std::string_view) {});
    engine = std::make_unique<engine::Engine>(engine::EngineConfig{}, *backend, clock);
    backend->attach(*engine);
    engine::GameObject& canvas = engine->create_object("Canvas");
    canvas.add_component<engine::Canvas>();
    engine::GameObject& name = engine->create_object("Name");
    name.set_parent(&canvas, false);
    name.add_component<engine::RectTransform>().set_size({400, 80});
    name.get_component<engine::RectTransform>()->set_raycast_target(true);
    name.add_component<engine::Image>("frame");
    field = &name.add_component<engine::InputField>();
    field->set_character_limit(6);
    canvas.add_component<PauseCount>(pauses);
    step();
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.advance(1.0 / 60.0);
      engine->step();
    }
  }

  // A touch on the field's centre; what the page hears back at its release.
  bool tap_field() {
    backend->on_pointer(Kind::Down, false, 7, 360, 640);
    step();
    return backend->on_pointer(Kind::Up, false, 7, 360, 640);
  }

  engine::VirtualClock clock;
  std::unique_ptr<WebBackend> backend;
  std::unique_ptr<engine::Engine> engine;
  engine::InputField* field = nullptr;
  int pauses = 0;
};

TEST_F(WebBackendTest, TheMouseIsFingerZeroWhileHeldAndTouchesGetSmallNumbers) {
  backend->on_pointer(Kind::Move, true, 1, 100, 100);  // hovering: nothing
  step();
  EXPECT_TRUE(engine->input().touches().empty());
  backend->on_pointer(Kind::Down, true, 1, 100, 200);
  backend->on_pointer(Kind::Down, false, 9001, 300, 400);
  backend->on_pointer(Kind::Down, false, 42, 500, 600);
  step();
  const auto& touches = engine->input().touches();
  ASSERT_EQ(touches.size(), 3U);
  EXPECT_NE(engine->input().touch_of(0), nullptr);
  ASSERT_NE(engine->input().touch_of(1), nullptr);
  EXPECT_EQ(engine->input().touch_of(1)->position.y, 400.0f);
  EXPECT_NE(engine->input().touch_of(2), nullptr);
  backend->on_pointer(Kind::Up, false, 9001, 300, 400);
  step();
  backend->on_pointer(Kind::Down, false, 77, 10, 20);  // takes the lifted finger's number
  step();
  ASSERT_NE(engine->input().touch_of(1), nullptr);
  EXPECT_EQ(engine->input().touch_of(1)->position.x, 10.0f);
}

TEST_F(WebBackendTest, ATapOnTheFieldFocusesTheBoxAndKeysGoIn) {
  EXPECT_FALSE(backend->on_pointer(Kind::Up, false, 3, 360, 100)) << "no field under a release elsewhere";
  ASSERT_TRUE(tap_field());
  // A key typed inside the tap, before the field has its focus; the next
  // one after the frame that focused it, before the box was put over it.
  backend->on_typed("M");
  step();
  backend->on_typed("Mi");
  step(2);
  EXPECT_TRUE(fake_page().box_shown);
  EXPECT_EQ(field->text(), "Mi") << "each key once, the early one too";
  EXPECT_EQ(fake_page().box_text, "Mi");
  backend->on_typed("Mina");
  backend->on_typed("Mia");  // the box's own editing: backspace twice, then a
  step();
  EXPECT_EQ(field->text(), "Mia");
}

TEST_F(WebBackendTest, KeysTypedBeforeTheFieldHasItsFocusGoInOnce) {
  ASSERT_TRUE(tap_field());
  backend->on_typed("M");
  backend->on_typed("Mi");
  step(2);
  EXPECT_EQ(field->text(), "Mi");
}

TEST_F(WebBackendTest, TheInputMethodsCompositionShowsAndOnlyCommittedTextGoesIn) {
  ASSERT_TRUE(tap_field());
  step(2);
  backend->on_typed("ab");
  backend->on_composing("ごぶ");
  step();
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(field->composition(), "ごぶ");
  backend->on_composing("");
  backend->on_typed("abゴブ");
  step();
  EXPECT_EQ(field->text(), "abゴブ");
  EXPECT_EQ(field->composition(), "");
}

// A phone turned while typing: the box goes where the field now is, and
// keeps the input method's unfinished text.
TEST_F(WebBackendTest, TheTextBoxFollowsTheFieldWhenTheCanvasResizes) {
  ASSERT_TRUE(tap_field());
  step(2);
  ASSERT_TRUE(fake_page().box_shown);
  backend->on_typed("ab");
  backend->on_composing("ご");
  step();
  EXPECT_EQ(fake_page().box_moves, 0) << "a box in place is not moved";
  backend->on_resized(1080, 1920);
  step();
  EXPECT_EQ(fake_page().box_moves, 1);
  // The canvas is half as large again: the 400 x 80 field is 600 x 120 about the new centre.
  EXPECT_FLOAT_EQ(fake_page().box_at.first, 540.0f - 300.0f);
  EXPECT_FLOAT_EQ(fake_page().box_at.second, 960.0f - 60.0f);
  EXPECT_EQ(field->composition(), "ご");
  step(3);
  EXPECT_EQ(fake_page().box_moves, 1);
}

// The browser's locale decides the grouping of numbers outside Japanese;
// what the page cannot say, or says wrongly, leaves the default.
TEST_F(WebBackendTest, DigitGroupingComesFromTheBrowsersLocale) {
  struct Case {
    std::string page;
    bool known;
    std::string separator;
    std::string sizes;
  };
  const std::vector<Case> cases = {
      {",\t3", true, ",", "\3"},
      {".\t3", true, ".", "\3"},                    // de-DE
      {"\xE2\x80\xAF\t3", true, "\xE2\x80\xAF", "\3"},  // fr-FR: a narrow no-break space
      {",\t3,2", true, ",", "\3\2"},               // en-IN
      {"", false, "", ""},
      {"\t3", false, "", ""},
      {",\t0", false, "", ""},
      {",\tx", false, "", ""},
      {",\t3,", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    fake_page().number_grouping = c.page;
    const WebBackend page_backend([](std::string_view) {});
    std::string separator = "unchanged";
    std::string sizes = "unchanged";
    EXPECT_EQ(page_backend.digit_grouping(separator, sizes), c.known);
    EXPECT_EQ(separator, c.known ? c.separator : "unchanged");
    EXPECT_EQ(sizes, c.known ? c.sizes : "unchanged");
  }
}

TEST_F(WebBackendTest, WhatTheFieldRefusesLeavesTheBoxAndReturnEndsTheEditing) {
  ASSERT_TRUE(tap_field());
  step(2);
  backend->on_typed("abcdefgh");  // over the six-character limit
  step();
  EXPECT_EQ(field->text(), "abcdef");
  EXPECT_EQ(fake_page().box_text, "abcdef");
  backend->on_end_typing();
  step();
  EXPECT_FALSE(field->focused());
  EXPECT_FALSE(fake_page().box_shown);
  backend->on_typed("zzz");
  step(4);
  EXPECT_EQ(field->text(), "abcdef") << "typing with no field focused goes nowhere";
}

TEST_F(WebBackendTest, AHiddenPagePausesOnce) {
  backend->on_visibility(true);
  backend->on_visibility(true);
  EXPECT_EQ(pauses, 1);
  backend->on_visibility(false);
  backend->on_visibility(true);
  EXPECT_EQ(pauses, 2);
}

TEST_F(WebBackendTest, AFrameIsDrawnWhenItChangesIsCapturedOrTheCanvasResizes) {
  const int drawn = fake_page().frames_painted;
  step(3);
  EXPECT_EQ(fake_page().frames_painted, drawn) << "the same picture is not drawn again";
  engine->capture_screen("shot.png");
  step();
  EXPECT_EQ(fake_page().frames_painted, drawn + 1);
  ASSERT_EQ(fake_page().captures.size(), 1U);
  EXPECT_NE(fake_page().captures[0].find("shot.png"), std::string::npos);
  backend->on_resized(1080, 1920);
  EXPECT_EQ(backend->screen_size().width, 1080);
  step();
  EXPECT_EQ(fake_page().frames_painted, drawn + 2);
  field->set_text("Hi");
  step();
  EXPECT_EQ(fake_page().frames_painted, drawn + 3);
  EXPECT_EQ(fake_page().texts_drawn, std::vector<std::string>{"Hi"});
}

// The page encodes a capture after the frame and says when it is done; the
// capture's waiter hears it through its operation, ok or not.
TEST_F(WebBackendTest, ACaptureIsDoneWhenThePageReportsItsPicture) {
  const auto first = engine->capture_screen("shot.png");
  const auto second = engine->capture_screen("shot.png");
  EXPECT_FALSE(first->is_done());
  step();
  ASSERT_EQ(fake_page().capture_tickets.size(), 2U);
  EXPECT_FALSE(first->is_done()) << "not before the page has the picture";
  const int a = fake_page().capture_tickets[0];
  const int b = fake_page().capture_tickets[1];
  EXPECT_NE(a, b);
  backend->on_capture_done(b, false, "toBlob gave nothing");
  backend->on_capture_done(a, true, "");
  backend->on_capture_done(a, false, "again");  // a second report changes nothing
  backend->on_capture_done(999, true, "");      // nor one for no capture
  ASSERT_TRUE(first->is_done());
  EXPECT_TRUE(first->ok());
  ASSERT_TRUE(second->is_done());
  EXPECT_FALSE(second->ok());
  EXPECT_EQ(second->error(), "toBlob gave nothing");
}

}  // namespace
}  // namespace poromina
