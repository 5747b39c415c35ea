/*
 * Looks up the English wording of a tutorial panel by scanning a fixed table for the panel's
 * object name and returning a copy of the matching row's text and optional button label.
 */
#include "tutorial/TutorialTexts.h"

#include <array>

namespace poromina {
namespace {

struct Row {
  // Compared whole and case-sensitively, so "PanelTutorial6-2" with its hyphen must match the
  // object's name exactly.
  std::string_view name;
  TutorialEnglish english;
};

// Shared by the plain and _EN rows of panel 6, so an edit here changes both.
constexpr std::string_view kRankingPlayers =
    "Here, you can see the top ranking player.\n\nWhile competing with other players, let's aim to the top!";
constexpr std::string_view kRankingCountries =
    "Here, you can see the top rankings of the countrys.\n\nIn cooperation with other players, let's aim to the "
    "top!";

// Keep the count equal to the rows: a larger one compiles but leaves blank rows whose empty name
// would match an empty panel name. Panels 1 and 9 give nullopt for the button, which keeps the
// panel's own label.
const std::array<Row, 12> kRows{{
    {"PanelTutorial1",
     {"One day Goblin that appeared suddenly hordes...\n\nIn order to regain the peace of the Earth, please defeat "
      "by tapping the Goblin!\n\nSince Goblin is poor, it will fall in one tap.",
      std::nullopt}},
    {"PanelTutorial2", {"Good job!\n\nPlease go to more and more defeated the Goblin in this vein!", "Next"}},
    {"PanelTutorial3", {"This number is the number of goblins you have defeated so far.", "Next"}},
    {"PanelTutorial4",
     {"This number is your player rankings.\n\nThis number is updated in real time!", "Next"}},
    {"PanelTutorial5",
     {"This number is the number of the rest of the goblins. When you defeat the goblins, the number will continue "
      "to decrease.\n\nIn addition, the number also to defeat the other players will continue to decrease.\n\nThis "
      "number is updated in real time!",
      "Next"}},
    {"PanelTutorial6", {kRankingPlayers, "Next"}},
    {"PanelTutorial6_EN", {kRankingPlayers, "Next"}},
    {"PanelTutorial6-2", {kRankingCountries, "Next"}},
    {"PanelTutorial6-2_EN", {kRankingCountries, "Next"}},
    {"PanelTutorial7",
     {"Here, you can see the top rankings of the prefectures.\n\nIn cooperation with other same prefecture player, "
      "Aim the top!",
      "Next"}},
    {"PanelTutorial8",
     {"If defeat Goblins, this God Gauge will continue to increase.\n\nWhen God Gauge is full, you can be "
      "temporarily have the power of God.",
      "Next"}},
    {"PanelTutorial9",
     {"God Gauge is full!\n\nYou can use a little bit of time, the power of God now.\n\nNow, let's demonstrate the "
      "power of God by tapping the screen!",
      std::nullopt}},
}};

}  // namespace

// The returned views point at string literals, so they outlive the call and the caller's
// panel_name. The first match wins, so a duplicate name further down would never be reached.
std::optional<TutorialEnglish> tutorial_english(std::string_view panel_name) {
  for (const Row& row : kRows) {
    if (row.name == panel_name) return row.english;
  }
  return std::nullopt;
}

}  // namespace poromina
