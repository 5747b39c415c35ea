#include "social/CountryRankingScript.h"

namespace poromina {

void CountryRankingScript::my_country_point(std::int16_t /*rank*/, std::int16_t /*country*/, std::uint32_t /*point*/) {}

void CountryRankingScript::add_node(std::int16_t /*rank*/, std::int16_t /*country*/, std::uint32_t /*point*/) {}

}  // namespace poromina
