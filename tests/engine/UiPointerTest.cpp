// What a finger does to the UI once the window turns the UI pointer on.

#include <gtest/gtest.h>

#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Dropdown.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollView.h"
#include "platform/engine/ui/Text.h"
#include "tests/support/EngineFixture.h"

namespace poromina {
namespace {

using engine::GameObject;
using engine::Vec2;

// 720 x 1280 is the canvas's reference size: one canvas unit is one pixel,
// and canvas (0, 0) is screen (360, 640).
class UiPointerTest : public testing::EngineFixture {
 protected:
  // The pointer has to be on before the first press, or the touches in these tests would not work
  // the controls.
  UiPointerTest() { engine.ui_pointer().set_enabled(true); }

  // Runs as a member initializer, after the base fixture has built `engine` and before the
  // constructor body. The engine keeps the object; the fixture holds only a reference.
  GameObject& canvas = [this]() -> GameObject& {
    GameObject& c = engine.create_object("Canvas");
    c.add_component<engine::Canvas>();
    return c;
  }();

  // `at` is the control's centre relative to its parent, with y upwards: {0, 200} on the canvas is
  // screen (360, 840). Being a raycast target is what makes the control take pointers, so tests
  // that need an item without that build it by hand.
  GameObject& control(GameObject& parent, const std::string& name, Vec2 at, Vec2 size) {
    GameObject& o = engine.create_object(name);
    o.set_parent(&parent, false);
    o.set_local_position({at.x, at.y, 0});
    o.add_component<engine::RectTransform>().set_size(size);
    o.get_component<engine::RectTransform>()->set_raycast_target(true);
    return o;
  }

  // The listener keeps a reference to `clicks`, so the caller's counter must live as long as the
  // button can be tapped.
  engine::Button& button(const std::string& name, Vec2 at, int& clicks) {
    auto& b = control(canvas, name, at, {200, 100}).add_component<engine::Button>();
    b.add_listener([&clicks] { ++clicks; });
    return b;
  }

  // A finger down at `from`, moved through `via`, lifted at the last point.
  void touch(Vec2 from, std::initializer_list<Vec2> via = {}) {
    // A step follows the press and each move, so the engine sees every point in a frame of its
    // own. A drag squeezed into one frame would not show its path.
    engine.input().press(0, from);
    step();
    Vec2 last = from;
    for (Vec2 p : via) {
      engine.input().move(0, p);
      step();
      last = p;
    }
    // The last position is set again right before the release, in the same frame, so the finger
    // rises exactly there. With an empty `via` that is the point of the press, which makes a tap.
    engine.input().move(0, last);
    engine.input().release(0);
    step();
  }
  void tap(Vec2 at) { touch(at); }

  // A scroll view on `view` over ten rows of 50 units from the top of a
  // 600 x 300 content down: 500 units in all.
  struct Rows {
    // Both members are references to things the engine owns, so a copy of this struct still points
    // at the same content and scroll view.
    GameObject& content;
    engine::ScrollView& scroll;
  };
  Rows ten_rows(GameObject& view) {
    GameObject& content = engine.create_object("Content");
    content.set_parent(&view, false);
    content.add_component<engine::RectTransform>().set_size({600, 300});
    auto& scroll = view.add_component<engine::ScrollView>();
    scroll.set_content(&content);
    for (int i = 0; i < 10; ++i) {
      GameObject& row = engine.create_object("Row");
      row.set_parent(&content, false);
      // The content's top edge is at +150, so a 50-unit row centred at 125 touches it. The tenth
      // is centred at -325 and ends at -350, well below the content's own bottom edge at -150. The
      // scroll range must therefore come from the rows, not from the content's size.
      row.set_local_position({0, 125.0f - 50.0f * static_cast<float>(i), 0});
      row.add_component<engine::RectTransform>().set_size({600, 50});
    }
    return {content, scroll};
  }
};

TEST_F(UiPointerTest, AButtonClicksWhenTheFingerRisesOnIt) {
  int clicks = 0;
  // Centred on the screen and 200 x 100, it covers x 260 to 460 and y 590 to 690. The points in
  // the cases are inside or outside that area.
  button("OK", {0, 0}, clicks);
  struct Case {
    const char* what;
    Vec2 down;
    Vec2 up;
    int clicks;
  } cases[] = {
      {"tap on it", {360, 640}, {360, 640}, 1},
      {"slides off before rising", {360, 640}, {600, 1000}, 0},
      {"comes onto it from outside", {600, 1000}, {360, 640}, 0},
      {"rises within it after a small slide", {300, 620}, {420, 660}, 1},
  };
  for (const Case& c : cases) {
    // Reset, not redeclared, because the button's listener refers to this very variable.
    clicks = 0;
    touch(c.down, {c.up});
    EXPECT_EQ(clicks, c.clicks) << c.what;
  }
}

TEST_F(UiPointerTest, TheTopmostControlTakesTheTapAndTheWorldSeesItOverUi) {
  int below = 0;
  int above = 0;
  button("Below", {0, 0}, below);
  // A panel drawn later covers the first button and carries its own.
  GameObject& panel = control(canvas, "Panel", {0, 0}, {400, 400});
  // A child of the panel, so it is drawn above the panel and goes away with it when the panel is
  // switched off.
  auto& top = control(panel, "Close", {0, 0}, {100, 100}).add_component<engine::Button>();
  top.add_listener([&above] { ++above; });

  // Pressed and released by hand rather than with `tap`, because the pressed look has to be
  // checked while the finger is still down.
  engine.input().press(0, {360, 640});
  step();
  EXPECT_TRUE(engine.is_pointer_over_ui(0));
  EXPECT_TRUE(engine.ui_pointer().is_pressed(top.game_object())) << "the held button looks pressed";
  EXPECT_FALSE(engine.ui_pointer().is_pressed(*engine.find("Below")));
  engine.input().release(0);
  step();
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 0);

  tap({220, 640});  // on the panel, beside its button: the panel swallows it
  EXPECT_EQ(below, 0);
  // Switching the panel off takes its Close button along, so the same point now reaches the button
  // beneath.
  panel.set_active(false);
  tap({360, 640});
  EXPECT_EQ(below, 1) << "a hidden panel no longer covers";
}

TEST_F(UiPointerTest, AFocusedFieldTakesTypingUpToItsLimit) {
  auto& field = control(canvas, "Name", {0, 0}, {400, 80}).add_component<engine::InputField>();
  field.set_character_limit(4);
  const engine::Engine& e = engine;
  engine.ui_pointer().type_text(e, "x");
  EXPECT_EQ(field.text(), "") << "nothing is typed before the field is tapped";

  tap({360, 640});
  ASSERT_EQ(engine.ui_pointer().focused_field(e), &field);
  EXPECT_TRUE(field.focused());
  // The open composition is kept apart from the text until something is typed.
  engine.ui_pointer().set_composition(e, "みな");
  EXPECT_EQ(field.composition(), "みな");
  engine.ui_pointer().erase_back(e);
  EXPECT_EQ(field.text(), "") << "delete works on the composition, not the text, while one is open";
  // Typing commits: it adds to the text and closes the open composition, so "みな" does not end up
  // in the field.
  engine.ui_pointer().type_text(e, "ミナ");
  // Two characters are there and four arrive; only "さん" still fits the limit of four. The limit
  // counts characters, as these four already take twelve bytes.
  engine.ui_pointer().type_text(e, "さんです");
  EXPECT_EQ(field.text(), "ミナさん") << "cut at four characters";
  EXPECT_EQ(field.composition(), "");
  // With no composition open, the erase now works on the text and removes all three bytes of "ん".
  engine.ui_pointer().erase_back(e);
  EXPECT_EQ(field.text(), "ミナさ") << "one whole character goes";

  // The field covers y 600 to 680, so this point is well outside it.
  tap({360, 100});
  EXPECT_EQ(engine.ui_pointer().focused_field(e), nullptr) << "a tap elsewhere ends the editing";
  EXPECT_FALSE(field.focused());

  // Focused again first, so that the refusal below comes from the field being switched off and not
  // from missing focus.
  tap({360, 640});
  field.set_interactable(false);
  engine.ui_pointer().type_text(e, "!");
  EXPECT_EQ(field.text(), "ミナさ") << "a field switched off takes no typing";
}

TEST_F(UiPointerTest, AFieldDestroyedWhileFocusedIsForgotten) {
  GameObject& panel = control(canvas, "Panel", {0, 0}, {600, 600});
  control(panel, "Field", {0, 0}, {400, 80}).add_component<engine::InputField>();
  tap({360, 640});
  ASSERT_NE(engine.ui_pointer().focused_field(engine), nullptr);
  // The field goes with its parent panel while the pointer still has it as the focused one. The
  // lookup must then give null, not a pointer to the destroyed field.
  engine.destroy(panel);
  step();
  EXPECT_EQ(engine.ui_pointer().focused_field(engine), nullptr);
  // Nothing is expected of the result; the point is that typing after the field is gone gets
  // through without touching it.
  engine.ui_pointer().type_text(engine, "safe");
}

TEST_F(UiPointerTest, ADropdownOpensChoosesAndCloses) {
  auto& list = control(canvas, "Prefecture", {0, 200}, {400, 80}).add_component<engine::Dropdown>();
  std::vector<std::string> options;
  for (int i = 0; i < 48; ++i) options.push_back("option " + std::to_string(i));
  list.add_options(options);
  // Option 20 lies far outside the first six rows, so the list has to open already scrolled to
  // show it.
  list.set_value(20);

  // The control is centred at y 840 and covers 800 to 880, so its list hangs from 800 down to 320.
  tap({360, 840});
  ASSERT_TRUE(list.is_open());
  // Six rows of 80 pixels under the control, with the chosen one among them.
  const engine::ScreenRect rows = list.list_rect();
  EXPECT_FLOAT_EQ(rows.height, 480.0f);
  EXPECT_FLOAT_EQ(rows.y + rows.height, 800.0f);
  EXPECT_GE(20, list.first_visible());
  EXPECT_LT(20, list.first_visible() + engine::Dropdown::kVisibleRows);

  // A drag up by two rows shows two rows further down the list.
  const int first = list.first_visible();
  // 161 pixels up, just over two rows of 80. The list moves with the finger, which brings later
  // options into view.
  touch({360, 600}, {{360, 640}, {360, 700}, {360, 761}});
  EXPECT_EQ(list.first_visible(), first + 2);
  EXPECT_TRUE(list.is_open()) << "a drag does not choose";

  // The rows hang from y 800, so the second is centred at 680. After the drag the top row is
  // `first + 2`, which makes this one `first + 3`.
  tap({360, 800 - 40 - 80});  // the second shown row
  EXPECT_EQ(list.value(), first + 3);
  EXPECT_FALSE(list.is_open());

  tap({360, 840});
  tap({700, 100});  // outside: closes, chooses nothing
  EXPECT_FALSE(list.is_open());
  EXPECT_EQ(list.value(), first + 3);
}

TEST_F(UiPointerTest, AListOpensAboveAControlWithNoRoomBelowIt) {
  // Centred at screen y 80, it covers 40 to 120. Three rows of 80 need 240 pixels and only 40 are
  // left below.
  auto& low = control(canvas, "Low", {0, -560}, {400, 80}).add_component<engine::Dropdown>();
  low.add_options({"a", "b", "c"});
  // Opened directly, without a tap, since only the placing of the list is tested here.
  low.set_open(true);
  const engine::ScreenRect rows = low.list_rect();
  EXPECT_FLOAT_EQ(rows.y, 120.0f) << "from the control's top edge up";
  EXPECT_FLOAT_EQ(rows.height, 240.0f) << "three rows, fewer than the six a list shows";
  // The list spans y 120 to 360 and its rows still count from the top: option 0 is 280 to 360,
  // option 2 is 120 to 200.
  EXPECT_EQ(low.option_at({360, 350}), 0) << "the first option is the top row";
  EXPECT_EQ(low.option_at({360, 130}), 2);
  EXPECT_EQ(low.option_at({360, 100}), -1) << "the control itself is no option";
}

TEST_F(UiPointerTest, AFieldShowsItsTextItsCompositionAndHidesItsPlaceholder) {
  GameObject& o = control(canvas, "Field", {0, 0}, {400, 80});
  auto& field = o.add_component<engine::InputField>();
  auto& hint = control(o, "Placeholder", {0, 0}, {400, 80}).add_component<engine::Text>("名前");
  field.set_placeholder(&hint);
  // Collects what would be drawn by walking two levels by hand: fields right under a root, then
  // texts right under those children. A text nested deeper would not be found. The hint is asked
  // to draw itself each time, so hiding it has to show in its own drawing.
  auto shown = [this] {
    engine::DrawList frame;
    for (GameObject* root : engine.roots()) {
      for (std::size_t i = 0; i < root->child_count(); ++i) {
        GameObject& c = root->child(i);
        if (auto* f = c.get_component<engine::InputField>()) f->draw(frame);
        for (std::size_t j = 0; j < c.child_count(); ++j) {
          if (auto* t = c.child(j).get_component<engine::Text>()) t->draw(frame);
        }
      }
    }
    std::vector<std::string> texts;
    for (const auto& item : frame.items) texts.push_back(item.content);
    return texts;
  };
  EXPECT_EQ(shown(), std::vector<std::string>{"名前"}) << "an empty field shows its hint";
  field.set_text("ミナ");
  // Text and composition are set separately but must come out as one drawn item, "ミナさ".
  field.set_composition("さ");
  EXPECT_EQ(shown(), std::vector<std::string>{"ミナさ"}) << "the text and the open composition, no hint";
  // With both parts cleared the field counts as empty again, and the hint comes back.
  field.set_text("");
  field.set_composition("");
  EXPECT_EQ(shown(), std::vector<std::string>{"名前"});
}

TEST_F(UiPointerTest, AnOpenListLiesOverWhatIsBelowIt) {
  int clicks = 0;
  auto& list = control(canvas, "Country", {0, 200}, {400, 80}).add_component<engine::Dropdown>();
  list.add_options({"Japan", "France", "Brazil"});
  // Created after the dropdown, so by drawing order alone it would be on top. The open list must
  // still win. The button covers y 670 to 770.
  button("Decide", {0, 80}, clicks);  // under the list's second row
  tap({360, 840});
  ASSERT_TRUE(list.is_open());
  // The list starts at y 800 with rows of 80, so 720 is exactly the edge between the first two
  // rows. It counts as the second, option 1.
  tap({360, 720});
  EXPECT_EQ(list.value(), 1);
  EXPECT_EQ(clicks, 0) << "the button under the open list does not hear the tap";
  // The same point once more: choosing closed the list, so the button now gets the tap.
  tap({360, 720});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiPointerTest, AScrollViewDragsWithinItsRowsAndStaysThere) {
  GameObject& view = control(canvas, "ScrollView", {0, 0}, {600, 300});
  // The binding copies the struct, but its members are references, so `content` shows the live
  // position after each drag.
  auto [content, scroll] = ten_rows(view);
  // The view covers y 490 to 790, and the drag starts inside it. The content ends up the full 100
  // pixels along, including the small first move.
  touch({360, 600}, {{360, 620}, {360, 700}});
  EXPECT_FLOAT_EQ(content.local_position().y, 100.0f) << "the content follows the finger past the start";
  step(5);
  EXPECT_FLOAT_EQ(content.local_position().y, 100.0f) << "and stays where the drag left it";
  // 100 + 400 would be 500, but ten rows make 500 units and the view shows 300, so the travel
  // stops at 200.
  touch({360, 600}, {{360, 620}, {360, 1000}});
  EXPECT_FLOAT_EQ(content.local_position().y, 200.0f) << "no further than the last row at the bottom";
  EXPECT_FLOAT_EQ(scroll.vertical_position(), 0.0f);
  // A pull of 680 pixels downwards from 200, stopped at 0. The vertical position runs the other
  // way round: 1 at the first row and 0 at the last.
  touch({360, 780}, {{360, 760}, {360, 100}});
  EXPECT_FLOAT_EQ(content.local_position().y, 0.0f) << "back no further than the first row at the top";
  EXPECT_FLOAT_EQ(scroll.vertical_position(), 1.0f);
  // The amount is taken as canvas units here, and a positive one moves the content the same way as
  // a finger going up.
  engine.ui_pointer().wheel(engine, {360, 640}, 120.0f);
  EXPECT_FLOAT_EQ(content.local_position().y, 120.0f) << "the mouse wheel scrolls it too";
  engine.ui_pointer().wheel(engine, {360, 100}, 120.0f);
  EXPECT_FLOAT_EQ(content.local_position().y, 120.0f) << "but only over it";
}

// A list on a panel: the panel takes pointers, the list's view does not.
// A drag and the wheel reach the view all the same, unless a panel drawn
// later lies over it; the view is held while the finger is down.
TEST_F(UiPointerTest, AListOnAPanelScrollsUnderAFingerAndTheWheelUnlessCovered) {
  GameObject& panel = control(canvas, "Panel", {0, 0}, {700, 1000});
  panel.add_component<engine::Image>("panel");
  // Made by hand and not with `control`, so it is no raycast target; the pointer has to find it
  // although the panel is what takes the touch.
  GameObject& view = engine.create_object("List");
  view.set_parent(&panel, false);
  view.add_component<engine::RectTransform>().set_size({600, 300});
  GameObject& content = ten_rows(view).content;
  EXPECT_EQ(engine::UiPointer::scroll_view_at(engine, {360, 640}), &view);
  // The panel covers y 140 to 1140 and the list only 490 to 790, so 900 is on the panel alone.
  EXPECT_EQ(engine::UiPointer::scroll_view_at(engine, {360, 900}), nullptr) << "on the panel beside the list";

  // Done step by step, because the hold has to be checked between the move and the release.
  engine.input().press(0, {360, 600});
  step();
  engine.input().move(0, {360, 680});
  step();
  EXPECT_FLOAT_EQ(content.local_position().y, 80.0f) << "the content follows the finger";
  EXPECT_TRUE(engine.ui_pointer().holds(engine, view));
  engine.input().release(0);
  step();
  // Lifting the finger ends the hold at once, unlike the wheel's hold below, which runs out with
  // time.
  EXPECT_FALSE(engine.ui_pointer().holds(engine, view));

  engine.ui_pointer().wheel(engine, {360, 640}, 40.0f);
  EXPECT_FLOAT_EQ(content.local_position().y, 120.0f) << "the wheel over the list";
  EXPECT_TRUE(engine.ui_pointer().holds(engine, view)) << "a wheel turn holds it a moment";
  // Moves the fixture's clock without a frame, so the hold has to be judged by the time when it is
  // asked about, not ended by a step.
  clock.advance(2.0);
  EXPECT_FALSE(engine.ui_pointer().holds(engine, view));

  // Another panel opened over it: the list beneath no longer moves.
  GameObject& over = control(canvas, "Over", {0, 0}, {700, 600});
  over.add_component<engine::Image>("panel");
  EXPECT_EQ(engine::UiPointer::scroll_view_at(engine, {360, 640}), nullptr);
  touch({360, 600}, {{360, 620}, {360, 700}});
  EXPECT_FLOAT_EQ(content.local_position().y, 120.0f);
}

// What a touch that lands on UI is: anything drawn there, pressable or not.
TEST_F(UiPointerTest, ATouchOnAnythingDrawnIsOverUi) {
  // Neither this nor the label is built with `control`, so both lack the raycast flag; what counts
  // here is being drawn. The frame is centred at screen (360, 340) and the label at (360, 940),
  // with bare canvas between them at y 640.
  GameObject& frame = engine.create_object("Frame");
  frame.set_parent(&canvas, false);
  frame.set_local_position({0, -300, 0});
  frame.add_component<engine::RectTransform>().set_size({600, 200});
  auto& picture = frame.add_component<engine::Image>("chat_panel");
  GameObject& label = engine.create_object("Label");
  label.set_parent(&canvas, false);
  label.set_local_position({0, 300, 0});
  label.add_component<engine::RectTransform>().set_size({400, 60});
  auto& text = label.add_component<engine::Text>("Hello");
  struct Case {
    const char* what;
    float frame_alpha;
    const char* label;
    Vec2 at;
    bool over;
  } cases[] = {
      {"a picture that takes no pointers", 1.0f, "Hello", {360, 340}, true},
      {"a faint picture still shows", 0.1f, "Hello", {360, 340}, true},
      {"a clear picture does not", 0.0f, "Hello", {360, 340}, false},
      {"a text", 1.0f, "Hello", {360, 940}, true},
      {"an empty text is nothing", 1.0f, "", {360, 940}, false},
      {"beside them the world", 1.0f, "Hello", {360, 640}, false},
  };
  for (const Case& c : cases) {
    // Both values are set for each case, so a clear picture or an empty text does not carry over
    // into the next one.
    picture.set_color({1, 1, 1, c.frame_alpha});
    text.set_text(c.label);
    // Asks about the point directly, with no press and no step, so a change of colour or text must
    // count at once.
    EXPECT_EQ(engine.is_screen_point_over_ui(c.at), c.over) << c.what;
  }
}

}  // namespace
}  // namespace poromina
