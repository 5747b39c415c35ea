// The session's side of the rewarded video, before the advertising SDK is
// wired in: nothing loads, so every show finds no advert.

#include "gamescene/GameSceneLookup.h"
#include "platform/engine/Engine.h"
#include "session/SingletonScript.h"

namespace poromina {

void SingletonScript::CreateAndLoadVideoAd() {}

void SingletonScript::pushAds() {
  is_loaded = false;
  engine().log("rewarded video: no advert loaded");
  GameSceneScript* scene = find_game_scene(engine());
  if (scene != nullptr && scene->sound_source != nullptr) scene->sound_source->set_volume(1.0f);
}

}  // namespace poromina
