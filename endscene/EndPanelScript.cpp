/*
 * Passes a button press on to the EndSceneScript of "EndSceneObject" by writing its phrase, then
 * destroys the panel's own object.
 */
#include "endscene/EndPanelScript.h"

#include "endscene/EndSceneScript.h"
#include "platform/engine/Engine.h"

namespace poromina {
namespace {

EndSceneScript* find_end_scene(engine::Engine& engine) {
  engine::GameObject* o = engine.find("EndSceneObject");
  return o != nullptr ? o->get_component<EndSceneScript>() : nullptr;
}

}  // namespace

void EndPanelScript::start() { end_scene = find_end_scene(engine()); }

void EndPanelScript::on_yes() { answer(kYesPhrase); }

void EndPanelScript::on_no() { answer(kNoPhrase); }

void EndPanelScript::answer(int phrase) {
  // A press in the frame the panel appeared comes before start().
  if (end_scene == nullptr) end_scene = find_end_scene(engine());
  // The story ignores taps while it waits at 99; this write lets the next tap continue, at 11 or
  // 13.
  if (end_scene != nullptr) end_scene->phrase = phrase;
  engine().destroy(game_object());
}

}  // namespace poromina
