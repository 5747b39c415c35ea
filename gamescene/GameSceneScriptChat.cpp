// The chat's receiver and its countdown. The chat panel's work fills these in.

#include "gamescene/GameSceneScript.h"

namespace poromina {

void GameSceneScript::receive_chat(std::string_view /*pname*/, std::uint32_t /*rank*/, std::string_view /*message*/,
                                   std::string_view /*time_stamp*/) {}

engine::Task GameSceneScript::chat_move() { co_return; }

}  // namespace poromina
