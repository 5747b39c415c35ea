#pragma once
// The prefecture ranking panel on "PanelPrefecture": the player's own
// prefecture line, then the ranked rows.

#include <cstdint>

#include "platform/engine/Component.h"

namespace poromina {

class PrefectureRankingScript : public engine::Component {
 public:
  virtual void my_prefecture_point(std::int16_t rank, std::int16_t prefecture, std::uint32_t point);
  virtual void add_node(std::int16_t rank, std::int16_t prefecture, std::uint32_t point);
};

}  // namespace poromina
