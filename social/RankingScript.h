#pragma once
// The player ranking panel on "PanelRanking": rows of a total or a
// peripheral ranking answer, then move() once a peripheral answer is in.

#include <cstdint>
#include <string_view>

#include "platform/engine/Component.h"

namespace poromina {

class RankingScript : public engine::Component {
 public:
  // `name` points into the server link's scratch memory: copy it to keep it.
  virtual void add_node(std::uint32_t rank, std::uint32_t myrank, std::string_view name, std::uint32_t point);
  virtual void add_node_peripheral(std::uint32_t rank, std::uint32_t myrank, std::string_view name,
                                   std::uint32_t point);
  virtual void move();
};

}  // namespace poromina
