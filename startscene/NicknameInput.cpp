#include "startscene/NicknameInput.h"

#include <algorithm>
#include <span>
#include <vector>

#include "common/Utf8.h"

namespace poromina {

std::string typeable_nickname(std::string_view typed) {
  std::vector<char> room(utf8_sanitized_capacity(typed.size()));
  const std::optional<std::string_view> well_formed = sanitize_utf8(typed, room);
  std::string out(well_formed.value_or(std::string_view()));
  // Every byte of a multi-byte character is 0x80 or above, so bytes below
  // 0x20 and DEL are whole characters.
  std::erase_if(out, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  return out;
}

}  // namespace poromina
