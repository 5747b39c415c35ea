#pragma once
// A one-line text input with a placeholder and a character limit (counted in
// Unicode characters, 0 for none).

#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Drawable.h"

namespace poromina::engine {

class Text;

class InputField : public Component, public Drawable {
 public:
  const std::string& text() const { return text_; }
  // What typing does: the text goes through the filter, then is cut to the
  // character limit.
  void set_text(std::string text);
  // The characters a field accepts; a filter returns what it lets through.
  using Filter = std::string (*)(std::string_view typed);
  void set_filter(Filter filter) { filter_ = filter; }
  int character_limit() const { return character_limit_; }
  void set_character_limit(int limit) { character_limit_ = limit; }
  // Shows "typed/limit" under the field's right end, red for a moment when
  // typing was cut at the limit, so the player sees why a character is gone.
  void set_shows_count(bool on) { shows_count_ = on; }
  // The real time typing was last cut at the character limit (negative: never).
  float last_refused() const { return last_refused_; }
  // Bytes of UTF-8 at most (0 for none); a cut never splits a character.
  int byte_limit() const { return byte_limit_; }
  void set_byte_limit(int limit) { byte_limit_ = limit; }
  // Typed control characters (C0, DEL, C1) are dropped: a peer would refuse
  // a text that holds them.
  void set_refuse_control_characters(bool on) { refuse_control_characters_ = on; }
  Text* placeholder() const { return placeholder_; }
  void set_placeholder(Text* placeholder) { placeholder_ = placeholder; }
  bool interactable() const { return interactable_; }
  void set_interactable(bool on) { interactable_ = on; }
  // Typing is going into this field; the input method's unfinished text shows after it.
  bool focused() const { return focused_; }
  void set_focused(bool on);
  const std::string& composition() const { return composition_; }
  void set_composition(std::string text) { composition_ = std::move(text); }
  // Takes the last character off, as the delete key does.
  void erase_last_character();

  void draw(DrawList& frame) const override;

 private:
  void draw_count(DrawList& frame) const;

  std::string text_;
  int character_limit_ = 0;
  bool shows_count_ = false;
  float last_refused_ = -1.0f;
  Filter filter_ = nullptr;
  int byte_limit_ = 0;
  bool refuse_control_characters_ = false;
  Text* placeholder_ = nullptr;
  bool interactable_ = true;
  bool focused_ = false;
  std::string composition_;
};

}  // namespace poromina::engine
