#include "social/PrefectureRankingScript.h"

namespace poromina {

void PrefectureRankingScript::my_prefecture_point(std::int16_t /*rank*/, std::int16_t /*prefecture*/,
                                                  std::uint32_t /*point*/) {}

void PrefectureRankingScript::add_node(std::int16_t /*rank*/, std::int16_t /*prefecture*/, std::uint32_t /*point*/) {}

}  // namespace poromina
