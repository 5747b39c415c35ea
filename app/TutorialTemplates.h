#pragma once
// The game scene's tutorial panels, wired to each other. The game scene
// opens panels 1 and 9, a dying goblin panel 2; the rest follow by their buttons.

#include "app/TemplateHolder.h"
#include "platform/engine/Engine.h"

namespace poromina::app {

struct TutorialPanels {
  const engine::Template* panel_tutorial1 = nullptr;
  const engine::Template* panel_tutorial2 = nullptr;
  const engine::Template* panel_tutorial9 = nullptr;
};

// The templates are kept by `holder`, which must outlive every copy.
TutorialPanels make_tutorial_templates(TemplateHolder& holder);

}  // namespace poromina::app
