#pragma once
// Players in ranking order: most points first, ties to the lower tie-break
// (the earlier registration). A treap whose nodes are the players themselves
// (indexed by the caller's dense player index) with subtree sizes, so a rank,
// the entry at a rank and a change of points all cost O(log N), however close
// the scores are. Membership may be sparse (the daily order holds only the
// players with kills today).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace poromina::server {

class RankOrder {
 public:
  struct Entry {
    std::uint64_t points = 0;
    std::uint64_t tie_break = 0;  // unique per player
    std::size_t player = 0;       // the caller's index
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Replaces everything with `entries` (each player at most once). O(N log N).
  void rebuild(std::vector<Entry> entries);
  void clear();
  // `player` must not be in the order yet.
  void add(std::size_t player, std::uint64_t points, std::uint64_t tie_break);
  void remove(std::size_t player);
  // Points may only grow.
  void raise(std::size_t player, std::uint64_t points);

  std::size_t size() const { return root_ == kNil ? 0 : nodes_[root_].size; }
  bool contains(std::size_t player) const { return player < nodes_.size() && nodes_[player].member; }
  std::size_t rank_of(std::size_t player) const;  // 1-based; the player must be in
  const Entry& at_rank(std::size_t rank) const;   // 1-based, 1..size()
  // The player ranked right after `player`, or kNone for the last.
  std::size_t next(std::size_t player) const;

 private:
  using Index = std::uint32_t;
  static constexpr Index kNil = static_cast<Index>(-1);

  struct Node {
    Entry entry;
    Index left = kNil;
    Index right = kNil;
    Index parent = kNil;
    Index size = 0;
    std::uint32_t priority = 0;
    bool member = false;
  };

  static bool before(const Entry& a, const Entry& b);
  static std::uint32_t priority_of(std::size_t player);
  Node& node(std::size_t player);
  Index subtree_size(Index i) const { return i == kNil ? 0 : nodes_[i].size; }
  void resize_node(Index i);
  void replace_child(Index parent, Index old_child, Index new_child);
  void rotate_up(Index x);
  void link(Index x);
  void unlink(Index x);
  void build_from_sorted(const std::vector<Index>& sorted);

  std::vector<Node> nodes_;
  Index root_ = kNil;
};

}  // namespace poromina::server
