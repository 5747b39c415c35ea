/*
 * A notice about a failed connection, with its Retry button bound to StartSceneScript::connect.
 */
#include "startscene/CannotConnectScript.h"

#include "startscene/StartSceneScript.h"

namespace poromina {

CannotConnectScript::CannotConnectScript()
    : NoticeScript("Can not connect to the server...",
                   "Retry", &StartSceneScript::connect) {}

}  // namespace poromina
