#include "gamescene/GameSceneScript.h"

namespace poromina {

void GameSceneScript::information(std::string_view /*message*/) {}

void GameSceneScript::recv_population(std::uint64_t /*p*/, std::uint32_t /*total_point*/,
                                      std::uint32_t /*total_rank*/, std::int16_t /*lap*/) {}

void GameSceneScript::receive_chat(std::string_view /*pname*/, std::uint32_t /*rank*/,
                                   std::string_view /*message*/, std::string_view /*chat_time*/) {}

void GameSceneScript::receive_login_number(std::uint32_t /*number*/) {}

void GameSceneScript::on_share() {}

}  // namespace poromina
