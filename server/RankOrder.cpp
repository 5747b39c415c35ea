#include "server/RankOrder.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace poromina::server {

bool RankOrder::before(const Entry& a, const Entry& b) {
  if (a.points != b.points) return a.points > b.points;
  return a.tie_break < b.tie_break;
}

void RankOrder::rebuild(std::vector<Entry> entries) {
  order_ = std::move(entries);
  std::sort(order_.begin(), order_.end(), before);
  position_.assign(order_.size(), 0);
  for (std::size_t i = 0; i < order_.size(); ++i) {
    assert(order_[i].player < position_.size());
    position_[order_[i].player] = i;
  }
  check();
}

void RankOrder::add(std::size_t player, std::uint64_t points, std::uint64_t tie_break) {
  assert(player == position_.size());
  const Entry entry{points, tie_break, player};
  const auto at = std::partition_point(order_.begin(), order_.end(), [&](const Entry& e) { return before(e, entry); });
  const auto first_moved = static_cast<std::size_t>(at - order_.begin());
  order_.insert(at, entry);
  position_.push_back(0);
  for (std::size_t i = first_moved; i < order_.size(); ++i) position_[order_[i].player] = i;
}

void RankOrder::raise(std::size_t player, std::uint64_t points) {
  assert(player < position_.size());
  std::size_t i = position_[player];
  assert(points >= order_[i].points);
  order_[i].points = points;
  while (i > 0 && before(order_[i], order_[i - 1])) {
    std::swap(order_[i], order_[i - 1]);
    position_[order_[i].player] = i;
    --i;
  }
  position_[order_[i].player] = i;
}

std::size_t RankOrder::rank_of(std::size_t player) const {
  assert(player < position_.size());
  return position_[player] + 1;
}

const RankOrder::Entry& RankOrder::at_rank(std::size_t rank) const {
  assert(rank >= 1 && rank <= order_.size());
  return order_[rank - 1];
}

void RankOrder::check() const {
  assert(std::is_sorted(order_.begin(), order_.end(), before));
}

}  // namespace poromina::server
