#pragma once
// The tutorial panels' English texts, chosen by the panel's object name.

#include <optional>
#include <string_view>

namespace poromina {

struct TutorialEnglish {
  std::string_view text;                    // the child "Text"
  std::optional<std::string_view> button;   // the child "Button/Text"; unset keeps the panel's own
};

// Nullopt for a name that is no tutorial panel's.
std::optional<TutorialEnglish> tutorial_english(std::string_view panel_name);

}  // namespace poromina
