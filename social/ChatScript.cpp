/*
 * Runs the chat panel: sends what the player typed, and keeps a bounded log whose entries are
 * fitted again when the screen scale changes. awake() sets the session that on_click() uses, and
 * start() looks up the scene controller, without which nothing is sent. The controller's timer
 * object doubles as the send lock: on_click() activates it and ignores further clicks while it is
 * active.
 */
#include "social/ChatScript.h"

#include <cmath>

#include "common/SoundScript.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"
#include "social/ChatEntryLayout.h"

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

float ChatScript::scale() const {
  const auto* rect = scroll_content != nullptr ? scroll_content->get_component<engine::RectTransform>() : nullptr;
  // Zero means there is no usable size yet, and also keeps a zero width out of the division.
  if (rect == nullptr || rect->size().x == 0.0f) return 0.0f;
  return rect->screen_size().x / rect->size().x;
}

void ChatScript::update() {
  const float now = scale();
  // The tolerance is one percent of the new scale: going from 1.0 to 1.005 changes nothing, going
  // to 1.02 fits every entry again. The first positive scale passes, since fitted_scale_ starts at
  // 0.
  if (scroll_content == nullptr || std::fabs(now - fitted_scale_) <= 0.01f * now) return;
  fitted_scale_ = now;
  for (std::size_t i = 0; i < scroll_content->child_count(); ++i) {
    fit_chat_entry(scroll_content->child(i), engine().text_metrics());
  }
}

void ChatScript::fit_entry(engine::GameObject& c) { fit_chat_entry(c, engine().text_metrics()); }

void ChatScript::receive_chat(engine::GameObject& c) {
  c.set_parent(scroll_content, false);
  std::size_t kept = 0;
  // Entries already marked for destruction can still be children; counting them would remove too
  // many live ones. With 200 allowed and 201 live, the loop below destroys only the first child
  // not yet marked.
  for (std::size_t i = 0; i < scroll_content->child_count(); ++i) kept += scroll_content->child(i).pending_destroy() ? 0 : 1;
  for (std::size_t i = 0; kept > max_entries && i < scroll_content->child_count(); ++i) {
    engine::GameObject& oldest = scroll_content->child(i);
    if (oldest.pending_destroy()) continue;
    engine().destroy(oldest);
    --kept;
  }
}

void ChatScript::show_frame(bool on) {
  if (auto* picture = game_object().get_component<engine::Image>()) {
    engine::Color c = picture->color();
    // Only the alpha changes, so the picture keeps its tint and the panel object stays active.
    c.a = on ? 1.0f : 0.0f;
    picture->set_color(c);
  }
  if (send_button != nullptr) send_button->set_active(on);
}

}  // namespace poromina
