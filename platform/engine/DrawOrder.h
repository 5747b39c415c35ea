#pragma once
// World sprites are drawn before the UI, in rising sorting order; objects of
// the same order keep the order of the scene tree. The UI keeps its tree order.

#include "platform/engine/Backend.h"

namespace poromina::engine {

void sort_for_drawing(DrawList& frame);

}  // namespace poromina::engine
