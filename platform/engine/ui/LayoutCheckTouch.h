#pragma once
// The layout check's touch rule: no touchable world lies under visible UI.
// Points across every UI item the frame shows (its centre and near its
// corners, inside the window) are asked whether a touch there would reach
// the world; each item where one would is a fault.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Backend.h"
#include "platform/engine/ui/TextMetrics.h"

namespace poromina::engine {

// `reaches_world` answers for a screen point (origin bottom-left, as touches).
std::vector<std::string> check_touches_stop_at_ui(const DrawList& frame, const TextMetrics& metrics, ScreenSize window,
                                                  const std::function<bool(Vec2)>& reaches_world);

}  // namespace poromina::engine
