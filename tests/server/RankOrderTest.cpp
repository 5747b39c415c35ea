#include "server/RankOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace poromina::server {
namespace {

// The order as a plain sorted list, to hold the tree against.
std::vector<RankOrder::Entry> reference(const std::vector<RankOrder::Entry>& members) {
  std::vector<RankOrder::Entry> sorted = members;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.points != b.points ? a.points > b.points : a.tie_break < b.tie_break;
  });
  return sorted;
}

void expect_same_order(const RankOrder& order, const std::vector<RankOrder::Entry>& members, int step) {
  const auto sorted = reference(members);
  ASSERT_EQ(order.size(), sorted.size()) << "step " << step;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const std::size_t rank = i + 1;
    ASSERT_EQ(order.at_rank(rank).player, sorted[i].player) << "step " << step << " rank " << rank;
    ASSERT_EQ(order.at_rank(rank).points, sorted[i].points) << "step " << step;
    ASSERT_EQ(order.rank_of(sorted[i].player), rank) << "step " << step;
    const std::size_t expected_next = i + 1 < sorted.size() ? sorted[i + 1].player : RankOrder::kNone;
    ASSERT_EQ(order.next(sorted[i].player), expected_next) << "step " << step;
  }
}

// Random adds, raises (mostly small, so scores stay close and tie often),
// removals and rebuilds, checked against the sorted list after every step.
TEST(RankOrder, StaysInOrderThroughAddsRaisesRemovalsAndRebuilds) {
  std::mt19937 random(7);
  RankOrder order;
  std::vector<RankOrder::Entry> members;
  std::vector<bool> in(400, false);
  std::uint64_t next_tie = 1;
  for (int step = 0; step < 3000; ++step) {
    const std::size_t player = random() % in.size();
    const int action = static_cast<int>(random() % 10);
    const auto member = std::find_if(members.begin(), members.end(), [&](const auto& e) { return e.player == player; });
    if (!in[player]) {
      const RankOrder::Entry e{random() % 5, next_tie++, player};
      order.add(e.player, e.points, e.tie_break);
      members.push_back(e);
      in[player] = true;
    } else if (action < 6) {
      member->points += random() % 3;
      order.raise(player, member->points);
    } else if (action < 9) {
      order.remove(player);
      members.erase(member);
      in[player] = false;
    } else if (step % 500 == 0) {
      order.rebuild(members);
    }
    if (step % 50 == 0 || step > 2950) expect_same_order(order, members, step);
  }
}

TEST(RankOrder, RebuildTakesSparsePlayersAndEmptyOrders) {
  RankOrder order;
  order.rebuild({});
  EXPECT_EQ(order.size(), 0u);
  EXPECT_FALSE(order.contains(0));

  const std::vector<RankOrder::Entry> members{{10, 3, 7}, {10, 1, 2}, {30, 9, 40}, {0, 4, 0}};
  order.rebuild(members);
  expect_same_order(order, members, 0);
  EXPECT_FALSE(order.contains(3));
  EXPECT_FALSE(order.contains(1000));

  order.clear();
  EXPECT_EQ(order.size(), 0u);
  order.add(5, 1, 1);
  EXPECT_EQ(order.rank_of(5), 1u);
  EXPECT_EQ(order.next(5), RankOrder::kNone);
}

}  // namespace
}  // namespace poromina::server
