#pragma once
// The chat panel of the game scene: the log's content and the send button.
// The chat's ON/OFF state, the received lines' formatting and the send
// countdown live in the game scene's controller.

#include <cstddef>

#include "platform/engine/Component.h"

namespace poromina {

namespace engine {
class GameObject;
class InputField;
}  // namespace engine

class GameSceneScript;
class SingletonScript;

class ChatScript : public engine::Component {
 public:
  // The log keeps this many newest entries; older ones go, so a busy world
  // costs the same memory and frame time after hours as after minutes.
  static constexpr std::size_t kMaxEntries = 200;

  SingletonScript* instance = nullptr;
  GameSceneScript* game_scene = nullptr;
  engine::GameObject* scroll_content = nullptr;
  engine::InputField* chat_text = nullptr;
  // The panel's own picture and send button: shown only while the chat is
  // ON, so the map is clear while it is OFF.
  engine::GameObject* send_button = nullptr;
  std::size_t max_entries = kMaxEntries;

  void awake() override;
  void start() override;
  // Entries are laid out again when the window's scale changes, so their
  // heights keep following how their messages wrap.
  void update() override;

  // The send button.
  void on_click();
  // Appends one log entry `c` as the last child of the log's content.
  // removing the oldest beyond `max_entries`.
  void receive_chat(engine::GameObject& c);
  // Sizes the entry to its filled texts.
  void fit_entry(engine::GameObject& c);
  void show_frame(bool on);

 private:
  float scale() const;
  float fitted_scale_ = 0.0f;
};

}  // namespace poromina
