#pragma once
// The social panels of the game scene: the three ranking panels with their
// row templates, the chat log's entry and the chat panel itself.

#include "platform/engine/Engine.h"

namespace poromina {
class ChatScript;
}

namespace poromina::app {

class TemplateHolder;

struct SocialTemplates {
  const engine::Template* panel_ranking = nullptr;
  const engine::Template* panel_prefecture = nullptr;
  const engine::Template* panel_country = nullptr;
  const engine::Template* chat_c = nullptr;
};

// The templates live in `holder`, which must outlive every copy.
SocialTemplates keep_social_templates(TemplateHolder& holder);

// The chat log and input under "Canvas"; the input takes at most `max_bytes`.
ChatScript& build_chat_panel(engine::GameObject& canvas, int max_bytes);

}  // namespace poromina::app
