#pragma once
// Turns this frame's touches into what a finger does to the UI: a press and
// release on the same button clicks it, a tap on an input field focuses it,
// a tap on a dropdown opens its list and a tap on an option chooses it, a
// drag or the wheel inside a shown scroll view scrolls it, whether or not
// the view itself takes pointers (a list on a panel: the panel does). The
// game's "over UI" check also counts everything drawn at the point (see
// UiCover), so a touch on anything the player sees never reaches the world.
//
// Controls are remembered by path and found again when used: a panel may be
// destroyed between two frames.

#include <string>
#include <vector>

#include "platform/engine/Input.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

class Engine;
class GameObject;
class Dropdown;
class InputField;

class UiPointer {
 public:
  // Off by default: headless runs press buttons by name.
  bool enabled() const { return enabled_; }
  void set_enabled(bool on) { enabled_ = on; }

  // The topmost shown element that takes pointers at the screen point, with
  // an open dropdown's list above everything.
  static GameObject* target_at(const Engine& engine, Vec2 point);

  // The topmost shown scroll view at the screen point that nothing drawn
  // above it hides: it takes a drag or a wheel turn there.
  static GameObject* scroll_view_at(const Engine& engine, Vec2 point);

  // Called by the engine after the touches got their phases.
  void process(Engine& engine, const std::vector<Touch>& touches);

  // The object is, or is inside, a button a finger holds down.
  bool is_pressed(const GameObject& object) const;
  // A finger holds the scroll view, or the wheel turned it a moment ago:
  // whatever moves it back by itself waits, or the player never sees
  // what the drag brought up.
  bool holds(const Engine& engine, const GameObject& view) const;
  // A mouse wheel over the screen point: an open list moves by rows, a
  // scroll view by `pixels` (positive shows what lies further down).
  void wheel(Engine& engine, Vec2 point, float pixels);
  // The input field that takes typing, if one is focused and still shown.
  InputField* focused_field(const Engine& engine) const;
  // Typing into the focused field: text committed by the keyboard or the
  // input method, the input method's unfinished composition, a deleted
  // character, and the end of editing (Return).
  void type_text(const Engine& engine, const std::string& text);
  void set_composition(const Engine& engine, const std::string& text);
  void erase_back(const Engine& engine);
  void end_editing(const Engine& engine);

 private:
  struct Press {
    int finger_id = 0;
    std::string control;  // path of the control under the finger at its start
    std::string scroll;   // path of the scroll view under it, which takes a drag
    Vec2 start{};
    Vec2 last{};
    bool dragging = false;
  };

  void begin(Engine& engine, const Touch& touch);
  void drag(Engine& engine, Press& press, const Touch& touch);
  void end(Engine& engine, const Press& press, const Touch& touch);
  void activate(Engine& engine, GameObject& control);
  void focus(Engine& engine, const std::string& path);
  Dropdown* open_dropdown(const Engine& engine);

  bool enabled_ = false;
  std::vector<Press> presses_;
  std::string focused_;       // path of the focused input field
  std::string open_dropdown_;  // path of the dropdown whose list is open
  std::string wheeled_;        // path of the scroll view the wheel turned last
  float wheeled_at_ = -1.0e9f;  // and when, on the real-time clock
};

}  // namespace poromina::engine
