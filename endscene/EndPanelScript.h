#pragma once
// The end scene's yes/no panel: each answer sends the story down its own
// branch and closes the panel.

#include "platform/engine/Component.h"

namespace poromina {

class EndSceneScript;

class EndPanelScript : public engine::Component {
 public:
  static constexpr int kYesPhrase = 11;
  static constexpr int kNoPhrase = 13;

  EndSceneScript* end_scene = nullptr;

  void start() override;

  void on_yes();
  void on_no();

 private:
  void answer(int phrase);
};

}  // namespace poromina
