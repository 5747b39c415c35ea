#pragma once
// A start-scene notice with one button: in English it replaces its built-in
// Japanese texts, and its button plays the decision sound, hands the start
// scene on to `then` and closes the notice.

#include <string_view>

#include "platform/engine/Component.h"

namespace poromina {

class StartSceneScript;

class NoticeScript : public engine::Component {
 public:
  void start() override;
  void on_click();

 protected:
  NoticeScript(std::string_view english_text, std::string_view english_button, void (StartSceneScript::*then)());

 private:
  std::string_view english_text_;
  std::string_view english_button_;
  void (StartSceneScript::*then_)() = nullptr;
};

}  // namespace poromina
