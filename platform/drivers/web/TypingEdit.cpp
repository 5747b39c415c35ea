/*
 * Compares the two texts byte by byte for their common start, moves back to a whole UTF-8
 * character, and turns the rest into an erase count and an appended tail.
 */
#include "platform/drivers/web/TypingEdit.h"

namespace poromina::drivers {
namespace {

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

TypingEdit typing_edit(const std::string& field_text, const std::string& box_text) {
  std::size_t same = 0;
  while (same < field_text.size() && same < box_text.size() && field_text[same] == box_text[same]) ++same;
  // Never keep half of a character that differs further on.
  while (same > 0 && ((same < field_text.size() && continues_character(field_text[same])) ||
                      (same < box_text.size() && continues_character(box_text[same])))) {
    --same;
  }
  TypingEdit edit;
  // From "añb" to "aób" the shared lead byte of ñ is given back, so erase is 2 and append is "ób".
  for (std::size_t i = same; i < field_text.size(); ++i) {
    if (!continues_character(field_text[i])) ++edit.erase;
  }
  edit.append = box_text.substr(same);
  return edit;
}

}  // namespace poromina::drivers
