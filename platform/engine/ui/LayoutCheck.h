#pragma once
// Checks a frame's draw list the way a player would look at the screen:
// every text keeps inside its own rectangle and clear of the other texts
// (unless a picture drawn between them covers the lower one), is drawn at a
// readable size, at one size with the texts of its role on its panel, and
// wrapped by the line-breaking rules; an arrow's
// tip lies on what it points at; the topmost panel's controls are not
// covered; no control lies over the area where the world's targets walk;
// nothing shows outside the window. Runs headless on any screen size.

#include <string>
#include <vector>

#include "platform/engine/Backend.h"
#include "platform/engine/ui/TextMetrics.h"

namespace poromina::engine {

struct ArrowRule {
  std::string arrow;   // path of the arrow picture
  std::string target;  // path of what it points at
};

struct LayoutRules {
  ScreenSize window{};
  std::vector<ArrowRule> arrows;
  // Path of the panel on top: its controls must be uncovered.
  std::string topmost_panel;
  // Where no control may lie (zero size: none); controls of open panels,
  // which take every touch while open, are let through by their paths.
  ScreenRect spawn_area{};
  std::vector<std::string> modal_panels;
};

// One line per fault, naming the items; empty when the frame is right.
std::vector<std::string> check_layout(const DrawList& frame, const TextMetrics& metrics, const LayoutRules& rules);

// The part of an item that shows: its rectangle (a text's fitted extent)
// inside its clip; zero size when nothing shows.
ScreenRect shown_rect(const DrawItem& item, const TextMetrics& metrics);

}  // namespace poromina::engine
