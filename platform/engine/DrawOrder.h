#pragma once
// World sprites are drawn before the UI, in rising sorting order; objects of
// the same order keep the order of the scene tree. The UI follows its canvases'
// sorting order, and the tree order within one canvas.

#include "platform/engine/Backend.h"

namespace poromina::engine {

void sort_for_drawing(DrawList& frame);

}  // namespace poromina::engine
