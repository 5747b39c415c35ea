#include "startscene/NoticeScript.h"

#include <cassert>
#include <string>

#include "common/SoundScript.h"
#include "platform/engine/Engine.h"
#include "startscene/PanelText.h"
#include "startscene/StartSceneScript.h"

namespace poromina {

NoticeScript::NoticeScript(std::string_view english_text, std::string_view english_button,
                           void (StartSceneScript::*then)())
    : english_text_(english_text), english_button_(english_button), then_(then) {
  assert(then_ != nullptr);
}

void NoticeScript::start() {
  if (engine().is_japanese()) return;
  set_child_text(game_object(), "Text", std::string(english_text_));
  set_child_text(game_object(), "Button/Text", std::string(english_button_));
}

void NoticeScript::on_click() {
  SoundScript::play_named(engine(), "DecisionSound1Object");
  engine::GameObject* scene = engine().find("StartSceneObject");
  if (StartSceneScript* start_scene = scene != nullptr ? scene->get_component<StartSceneScript>() : nullptr) {
    (start_scene->*then_)();
  }
  engine().destroy(game_object());
}

}  // namespace poromina
