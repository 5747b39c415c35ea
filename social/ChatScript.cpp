#include "social/ChatScript.h"

#include "common/SoundScript.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Text.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"

namespace poromina {

void ChatScript::awake() { instance = &SingletonScript::Instance(engine()); }

void ChatScript::start() {
  engine::GameObject* scene = engine().find("GameSceneObject");
  game_scene = scene != nullptr ? scene->get_component<GameSceneScript>() : nullptr;
  if (engine().is_japanese() || chat_text == nullptr) return;
  engine::GameObject* placeholder = chat_text->game_object().find_child("Placeholder");
  if (engine::Text* label = placeholder != nullptr ? placeholder->get_component<engine::Text>() : nullptr) {
    label->set_text("Send country chat (about 20 characters)");
  }
}

void ChatScript::on_click() {
  SoundScript::play_named(engine(), "DecisionSound1Object");
  if (chat_text == nullptr || game_scene == nullptr || chat_text->text().empty()) return;
  if (game_scene->chat_timer != nullptr && game_scene->chat_timer->game_object().active_self()) return;
  // Not authenticated: nothing goes out, yet the countdown starts as after a send.
  if (instance->game_server != nullptr) instance->game_server->send_chat(chat_text->text());
  chat_text->set_text("");
  game_scene->chat_current_time = game_scene->chat_time;
  if (game_scene->chat_timer != nullptr) game_scene->chat_timer->game_object().set_active(true);
}

void ChatScript::receive_chat(engine::GameObject& c) { c.set_parent(scroll_content, false); }

}  // namespace poromina
