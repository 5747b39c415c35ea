// The chat's side of the game scene: the ON/OFF switch, received lines and
// the send countdown.

#include <string>

#include "common/SoundScript.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/ScrollView.h"
#include "platform/engine/ui/Text.h"
#include "session/SingletonScript.h"
#include "social/ChatScript.h"

namespace poromina {
namespace {

constexpr float kLogAlphaOn = 0.1f;

void set_log_alpha(engine::ScrollView* log, float alpha) {
  engine::Image* back = log != nullptr ? log->game_object().get_component<engine::Image>() : nullptr;
  if (back == nullptr) return;
  engine::Color c = back->color();
  c.a = alpha;
  back->set_color(c);
}

// Red for OFF, blue for ON; green and alpha stay as the scene has them.
void set_label(engine::Text* label, const char* text, bool on) {
  if (label == nullptr) return;
  label->set_text(text);
  engine::Color c = label->color();
  c.r = on ? 0.0f : 1.0f;
  c.b = on ? 1.0f : 0.0f;
  label->set_color(c);
}

void set_child_text(engine::GameObject& entry, const char* child, std::string text) {
  engine::GameObject* found = entry.find_child(child);
  if (engine::Text* label = found != nullptr ? found->get_component<engine::Text>() : nullptr) {
    label->set_text(std::move(text));
  }
}

// "[stamp]", built by appends: GCC 12 misreads "[" + string as an overlapping copy.
std::string bracketed(std::string_view stamp) {
  std::string out;
  out.reserve(stamp.size() + 2);
  out += '[';
  out += stamp;
  out += ']';
  return out;
}

}  // namespace

void GameSceneScript::on_chat() {
  if (is_panel) return;
  engine::Text* label = instance != nullptr && instance->country == 1 ? chat_icon_text : chat_icon_text_en;
  const bool switch_on = !is_chat;
  SoundScript::play_named(engine(), switch_on ? "DecisionSound1Object" : "MenuOutSoundObject");
  set_log_alpha(scroll_rect, switch_on ? kLogAlphaOn : 0.0f);
  set_label(label, switch_on ? "ON" : "OFF", switch_on);
  if (chat_text != nullptr) chat_text->game_object().set_active(switch_on);
  show_chat_frame(switch_on);
  is_chat = switch_on;
}

void GameSceneScript::receive_chat(std::string_view pname, std::uint32_t rank, std::string_view message,
                                   std::string_view time_stamp) {
  ChatScript* chat = panel_chat != nullptr ? panel_chat->game_object().get_component<ChatScript>() : nullptr;
  if (chat_c == nullptr || chat == nullptr) return;  // no log to show it in
  engine::GameObject& entry = engine().instantiate(*chat_c);
  entry.set_name(chat_c->name);
  // Attached before it is filled, so the texts are traced under the log.
  chat->receive_chat(entry);
  // Shown as plain text: the labels read no markup in what players send.
  const std::string sender(pname);
  set_child_text(entry, "Text1",
                 engine().is_japanese() ? sender + " -- " + std::to_string(rank) + "位"
                                        : sender + " -- Rank " + std::to_string(rank));
  set_child_text(entry, "Text2", std::string(message));
  set_child_text(entry, "Text3", bracketed(time_stamp));
  chat->fit_entry(entry);
}

void GameSceneScript::show_chat_frame(bool on) {
  if (auto* chat = panel_chat != nullptr ? panel_chat->game_object().get_component<ChatScript>() : nullptr) {
    chat->show_frame(on);
  }
  // A countdown still running goes on unseen while the chat is OFF.
  if (chat_timer != nullptr) {
    engine::Color c = chat_timer->color();
    c.a = on ? 1.0f : 0.0f;
    chat_timer->set_color(c);
  }
}

engine::Task GameSceneScript::chat_move() {
  for (;;) {
    // Not while the player holds the log: a drag would never be seen.
    if (scroll_rect != nullptr && !engine().ui_pointer().holds(engine(), scroll_rect->game_object())) {
      scroll_rect->set_vertical_position(0.0f);
    }
    if (chat_current_time >= 1) {
      if (chat_timer != nullptr) chat_timer->set_text(std::to_string(chat_current_time));
      --chat_current_time;
    } else if (chat_timer != nullptr && chat_timer->game_object().active_self()) {
      chat_timer->game_object().set_active(false);
    }
    co_await engine::wait_seconds(1.0f);
  }
}

}  // namespace poromina
