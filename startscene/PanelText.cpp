/*
 * Finds a child by its path and sets its label; a missing child or one without a Text component is
 * skipped silently.
 */
#include "startscene/PanelText.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Text.h"

namespace poromina {

void set_child_text(engine::GameObject& panel, std::string_view path, std::string text) {
  engine::GameObject* child = panel.find_child(path);
  engine::Text* label = child != nullptr ? child->get_component<engine::Text>() : nullptr;
  if (label != nullptr) label->set_text(std::move(text));
}

}  // namespace poromina
