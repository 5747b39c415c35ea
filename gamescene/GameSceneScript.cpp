#include "gamescene/GameSceneScript.h"

#include "session/SingletonScript.h"

namespace poromina {

void GameSceneScript::awake() { instance = &SingletonScript::Instance(engine()); }

void GameSceneScript::start() { start_housead_fetches(); }

void GameSceneScript::information(std::string_view /*message*/) {}

void GameSceneScript::recv_population(std::uint64_t /*p*/, std::uint32_t /*total_point*/,
                                      std::uint32_t /*total_rank*/, std::int16_t /*lap*/) {}

void GameSceneScript::receive_login_number(std::uint32_t /*number*/) {}

}  // namespace poromina
