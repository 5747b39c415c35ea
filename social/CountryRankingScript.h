#pragma once
// The country ranking panel on "PanelCountry": the player's own country
// line, then the ranked rows.

#include <cstdint>

#include "platform/engine/Component.h"

namespace poromina {

class CountryRankingScript : public engine::Component {
 public:
  virtual void my_country_point(std::int16_t rank, std::int16_t country, std::uint32_t point);
  virtual void add_node(std::int16_t rank, std::int16_t country, std::uint32_t point);
};

}  // namespace poromina
