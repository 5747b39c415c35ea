#pragma once
// The chat panel of the game scene: the log's content and the send button.
// The chat's ON/OFF state, the received lines' formatting and the send
// countdown live in the game scene's controller.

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
  SingletonScript* instance = nullptr;
  GameSceneScript* game_scene = nullptr;
  engine::GameObject* scroll_content = nullptr;
  engine::InputField* chat_text = nullptr;

  void awake() override;
  void start() override;

  // The send button.
  void on_click();
  // Appends one log entry `c` as the last child of the log's content.
  void receive_chat(engine::GameObject& c);
};

}  // namespace poromina
