/*
 * Keeps players ranked in a treap: in-order by before(), and by priority as a heap with the
 * highest at the root. Nodes live in one vector indexed by player and link to each other by index,
 * so a player's node is found without a search. Subtree sizes let rank_of() and at_rank() count
 * whole subtrees instead of visiting them. Whatever changes the shape must therefore keep order,
 * heap, parent links and sizes right together.
 */
#include "server/RankOrder.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace poromina::server {

// More points come first; on equal points the smaller tie_break does.
bool RankOrder::before(const Entry& a, const Entry& b) {
  if (a.points != b.points) return a.points > b.points;
  return a.tie_break < b.tie_break;
}

// A fixed mix of the index: the shape is random-like but repeatable, and
// players cannot choose their indexes, so nobody can steer the tree's depth.
std::uint32_t RankOrder::priority_of(std::size_t player) {
  std::uint64_t z = static_cast<std::uint64_t>(player) + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

RankOrder::Node& RankOrder::node(std::size_t player) {
  assert(player < static_cast<std::size_t>(kNil));
  // Growing may move the vector, so a Node reference obtained earlier must not be used after this
  // call.
  if (player >= nodes_.size()) nodes_.resize(player + 1);
  return nodes_[player];
}

void RankOrder::clear() {
  nodes_.clear();
  root_ = kNil;
}

// Replaces the whole content; a player may appear only once in entries.
void RankOrder::rebuild(std::vector<Entry> entries) {
  clear();
  std::sort(entries.begin(), entries.end(), before);
  std::vector<Index> sorted;
  sorted.reserve(entries.size());
  for (const Entry& e : entries) {
    Node& n = node(e.player);
    assert(!n.member);
    n = Node{e, kNil, kNil, kNil, 1, priority_of(e.player), true};
    sorted.push_back(static_cast<Index>(e.player));
  }
  build_from_sorted(sorted);
}

// Linear-time treap from keys already in order: the right spine of the tree
// so far is kept on a stack, as for a Cartesian tree.
void RankOrder::build_from_sorted(const std::vector<Index>& sorted) {
  // Priorities fall from the bottom of this stack to its top. With priorities 5, 3, 8 in key
  // order, 3 becomes the right child of 5, then 8 pops both, takes 5 as its left child and ends as
  // the root.
  std::vector<Index> spine;
  for (const Index x : sorted) {
    Index last_popped = kNil;
    while (!spine.empty() && nodes_[spine.back()].priority < nodes_[x].priority) {
      last_popped = spine.back();
      spine.pop_back();
    }
    nodes_[x].left = last_popped;
    if (last_popped != kNil) nodes_[last_popped].parent = x;
    if (!spine.empty()) {
      // Overwrites the link to the last popped node, which has just become x's left child.
      nodes_[spine.back()].right = x;
      nodes_[x].parent = spine.back();
    }
    spine.push_back(x);
  }
  root_ = spine.empty() ? kNil : spine.front();
  // Sizes children first: walking the keys by decreasing depth is not cheap,
  // so do an explicit post-order walk.
  std::vector<std::pair<Index, bool>> stack;
  if (root_ != kNil) stack.emplace_back(root_, false);
  while (!stack.empty()) {
    auto [i, children_done] = stack.back();
    stack.pop_back();
    if (children_done) {
      resize_node(i);
      continue;
    }
    // The node goes back under its children, so it is sized after both of them; the explicit stack
    // avoids recursion.
    stack.emplace_back(i, true);
    if (nodes_[i].left != kNil) stack.emplace_back(nodes_[i].left, false);
    if (nodes_[i].right != kNil) stack.emplace_back(nodes_[i].right, false);
  }
}

void RankOrder::add(std::size_t player, std::uint64_t points, std::uint64_t tie_break) {
  Node& n = node(player);
  assert(!n.member);
  n = Node{Entry{points, tie_break, player}, kNil, kNil, kNil, 1, priority_of(player), true};
  link(static_cast<Index>(player));
}

void RankOrder::remove(std::size_t player) {
  assert(contains(player));
  unlink(static_cast<Index>(player));
  // The slot stays in the vector, so the same index can be added again.
  nodes_[player].member = false;
}

void RankOrder::raise(std::size_t player, std::uint64_t points) {
  assert(contains(player));
  Node& n = nodes_[player];
  assert(points >= n.entry.points);
  if (points == n.entry.points) return;
  const auto x = static_cast<Index>(player);
  // The node leaves the tree before its key changes, since a new key in the old place would break
  // the order that link() relies on.
  unlink(x);
  nodes_[x].entry.points = points;
  link(x);
}

void RankOrder::resize_node(Index i) {
  nodes_[i].size = 1 + subtree_size(nodes_[i].left) + subtree_size(nodes_[i].right);
}

void RankOrder::replace_child(Index parent, Index old_child, Index new_child) {
  if (parent == kNil) {
    root_ = new_child;
  } else if (nodes_[parent].left == old_child) {
    nodes_[parent].left = new_child;
  } else {
    nodes_[parent].right = new_child;
  }
  // new_child is kNil when unlink() splices out a leaf; there is no parent link to set then.
  if (new_child != kNil) nodes_[new_child].parent = parent;
}

// Lifts x above its parent, keeping the order and both sizes right.
void RankOrder::rotate_up(Index x) {
  const Index p = nodes_[x].parent;
  assert(p != kNil);
  const Index g = nodes_[p].parent;
  if (nodes_[p].left == x) {
    // The subtree that changes sides holds the keys between x and p, so the in-order sequence
    // stays the same.
    nodes_[p].left = nodes_[x].right;
    if (nodes_[x].right != kNil) nodes_[nodes_[x].right].parent = p;
    nodes_[x].right = p;
  } else {
    nodes_[p].right = nodes_[x].left;
    if (nodes_[x].left != kNil) nodes_[nodes_[x].left].parent = p;
    nodes_[x].left = p;
  }
  nodes_[p].parent = x;
  replace_child(g, p, x);
  // p is now below x, so its size must be right before x's is computed from it.
  resize_node(p);
  resize_node(x);
}

// Inserts a detached node as a leaf, then lifts it to its heap place.
void RankOrder::link(Index x) {
  Node& n = nodes_[x];
  n.left = n.right = n.parent = kNil;
  n.size = 1;
  Index parent = kNil;
  bool go_left = false;
  for (Index cur = root_; cur != kNil;) {
    // Every node on the way down gains one descendant. This must happen here, because rotate_up()
    // recomputes only the two nodes it turns.
    ++nodes_[cur].size;
    parent = cur;
    go_left = before(n.entry, nodes_[cur].entry);
    cur = go_left ? nodes_[cur].left : nodes_[cur].right;
  }
  n.parent = parent;
  if (parent == kNil) {
    root_ = x;
  } else if (go_left) {
    nodes_[parent].left = x;
  } else {
    nodes_[parent].right = x;
  }
  while (nodes_[x].parent != kNil && nodes_[nodes_[x].parent].priority < nodes_[x].priority) rotate_up(x);
}

// Pushes x down until it has at most one child, then splices it out.
void RankOrder::unlink(Index x) {
  while (nodes_[x].left != kNil && nodes_[x].right != kNil) {
    const Index l = nodes_[x].left;
    const Index r = nodes_[x].right;
    // Lifting the child with the higher priority keeps the heap rule between the two children; the
    // other one ends up below it.
    rotate_up(nodes_[l].priority > nodes_[r].priority ? l : r);
  }
  const Index child = nodes_[x].left != kNil ? nodes_[x].left : nodes_[x].right;
  const Index parent = nodes_[x].parent;
  replace_child(parent, x, child);
  // Rotations still counted x, so each remaining ancestor is now one too large.
  for (Index cur = parent; cur != kNil; cur = nodes_[cur].parent) --nodes_[cur].size;
  nodes_[x].left = nodes_[x].right = nodes_[x].parent = kNil;
  nodes_[x].size = 0;
}

std::size_t RankOrder::rank_of(std::size_t player) const {
  assert(contains(player));
  auto x = static_cast<Index>(player);
  // Within its own subtree, x comes right after its left subtree. Each step up from a right child
  // adds the parent and the parent's left subtree. With 2 nodes to its left and a parent that has
  // 3 on the left, x has rank 3 + 4 = 7.
  std::size_t rank = subtree_size(nodes_[x].left) + 1;
  for (Index p = nodes_[x].parent; p != kNil; x = p, p = nodes_[p].parent) {
    if (nodes_[p].right == x) rank += subtree_size(nodes_[p].left) + 1;
  }
  return rank;
}

// Ranks start at 1. The reference points into the node vector, so adding a player or rebuilding
// may invalidate it.
const RankOrder::Entry& RankOrder::at_rank(std::size_t rank) const {
  assert(rank >= 1 && rank <= size());
  Index cur = root_;
  for (;;) {
    const std::size_t left = subtree_size(nodes_[cur].left);
    if (rank <= left) {
      cur = nodes_[cur].left;
    } else if (rank == left + 1) {
      return nodes_[cur].entry;
    } else {
      // Skips the left subtree and this node: rank 6 with 3 nodes on the left becomes rank 2 on
      // the right. The rank stays within the subtree's size, so cur does not reach kNil.
      rank -= left + 1;
      cur = nodes_[cur].right;
    }
  }
}

std::size_t RankOrder::next(std::size_t player) const {
  assert(contains(player));
  auto x = static_cast<Index>(player);
  // The successor is the leftmost node of the right subtree, if there is one.
  if (nodes_[x].right != kNil) {
    x = nodes_[x].right;
    while (nodes_[x].left != kNil) x = nodes_[x].left;
    return x;
  }
  // Otherwise it is the first ancestor reached from its left side; the last player has none and
  // gets kNone.
  for (Index p = nodes_[x].parent; p != kNil; x = p, p = nodes_[p].parent) {
    if (nodes_[p].left == x) return p;
  }
  return kNone;
}

}  // namespace poromina::server
