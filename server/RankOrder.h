#pragma once
// Players in ranking order: most points first, ties to the lower tie-break
// (the earlier registration). Points only grow, so a raised player bubbles
// forward a few places instead of the whole list being re-sorted.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace poromina::server {

class RankOrder {
 public:
  struct Entry {
    std::uint64_t points = 0;
    std::uint64_t tie_break = 0;
    std::size_t player = 0;  // the caller's index, dense from 0
  };

  // Replaces everything; players must be 0..entries.size()-1, each once.
  void rebuild(std::vector<Entry> entries);
  // `player` must equal size(): indexes stay dense. Linear in the players it passes.
  void add(std::size_t player, std::uint64_t points, std::uint64_t tie_break);
  // Points may only grow.
  void raise(std::size_t player, std::uint64_t points);

  std::size_t size() const { return order_.size(); }
  std::size_t rank_of(std::size_t player) const;  // 1-based
  const Entry& at_rank(std::size_t rank) const;   // 1-based

 private:
  static bool before(const Entry& a, const Entry& b);
  void check() const;

  std::vector<Entry> order_;
  std::vector<std::size_t> position_;  // player -> index in order_
};

}  // namespace poromina::server
