#pragma once
// The page's text box holds what the player typed; the game's field takes
// typing only at its end. The change from the field's text to the box's is
// made of deleted characters at the end and typed ones after them.

#include <string>

namespace poromina::drivers {

struct TypingEdit {
  int erase = 0;       // characters (code points) taken off the end
  std::string append;  // then typed
  friend bool operator==(const TypingEdit&, const TypingEdit&) = default;
};

TypingEdit typing_edit(const std::string& field_text, const std::string& box_text);

}  // namespace poromina::drivers
