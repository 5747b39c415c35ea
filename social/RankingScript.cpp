#include "social/RankingScript.h"

namespace poromina {

void RankingScript::add_node(std::uint32_t /*rank*/, std::uint32_t /*myrank*/, std::string_view /*name*/,
                             std::uint32_t /*point*/) {}

void RankingScript::add_node_peripheral(std::uint32_t /*rank*/, std::uint32_t /*myrank*/, std::string_view /*name*/,
                                        std::uint32_t /*point*/) {}

void RankingScript::move() {}

}  // namespace poromina
