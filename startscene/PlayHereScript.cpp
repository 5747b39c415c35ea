#include "startscene/PlayHereScript.h"

#include "startscene/StartSceneScript.h"

namespace poromina {

PlayHereScript::PlayHereScript()
    : NoticeScript("You are now playing in another window.\nTo play here instead, press the button.",
                   "Play here", &StartSceneScript::play_here) {}

}  // namespace poromina
