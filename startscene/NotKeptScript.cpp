#include "startscene/NotKeptScript.h"

#include "startscene/StartSceneScript.h"

namespace poromina {

NotKeptScript::NotKeptScript()
    : NoticeScript("Your progress cannot be saved here: the storage is full or turned off.\n"
                    "You can play, but this player is lost when you leave.",
                   "Play anyway", &StartSceneScript::play_not_kept) {}

}  // namespace poromina
