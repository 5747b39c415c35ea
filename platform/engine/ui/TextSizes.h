#pragma once
// Settles every text's drawn size before a frame is drawn: each text at the
// size its role fits it to (TextMetrics' fit rule), and the list texts of
// one panel (names, numbers) all at the smallest size any of them needs, so
// a list reads at one size; a list name still too wide is cut with "…". The
// windows then draw each text at its settled size, wrapping it where it is
// still too wide.

#include <string>

#include "platform/engine/Backend.h"
#include "platform/engine/ui/TextMetrics.h"

namespace poromina::engine {

void settle_text_sizes(DrawList& frame, const TextMetrics& metrics);

// The panel a UI item belongs to: the first two parts of its path
// ("Canvas/PanelCountry/...": "Canvas/PanelCountry").
std::string panel_of(const std::string& path);

}  // namespace poromina::engine
