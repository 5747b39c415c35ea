#pragma once
// The population as the game scene writes it: Japanese phones read it in
// groups of four digits beside the 10^4 and 10^8 labels, other phones in the
// locale's thousands grouping. Both write into a caller's buffer, so a frame
// costs no allocation once the buffer has grown.

#include <cstdint>
#include <string>

namespace poromina {

// The thousands grouping of a locale: `sizes` as std::numpunct gives it
// (the first size is the rightmost group, the last one repeats).
struct DigitGrouping {
  std::string separator = ",";
  std::string sizes = "\3";
};

// The user's locale (LC_ALL, LC_NUMERIC, LANG); "," in groups of three where
// it has no grouping or cannot be loaded.
DigitGrouping user_digit_grouping();

void format_grouped(std::uint64_t value, const DigitGrouping& grouping, std::string& out);

struct JapaneseLabels {
  bool keep = false;  // eleven digits or more: text and labels stay as they were
  bool show_oku = false;
  bool show_man = false;
};

// Groups of four separated by two spaces, up to ten digits.
JapaneseLabels format_japanese(std::uint64_t value, std::string& out);

}  // namespace poromina
