/*
 * Keeps the waiting ids in one ordered set per address, with size_ as the running total over all
 * sets. admit() only decides; the counts change through add() and remove(). An address whose set
 * runs empty is erased, so the first id of a crowded set can be read without a check.
 */
#include "server/WaitingRoom.h"

#include <cassert>

namespace poromina::server {

WaitingRoom::WaitingRoom(std::size_t total, std::size_t per_address) : total_(total), per_address_(per_address) {}

// Lower bounds remove nobody already waiting; they count from the next admit().
void WaitingRoom::set_bounds(std::size_t total, std::size_t per_address) {
  total_ = total;
  per_address_ = per_address;
}

std::size_t WaitingRoom::held_by(const std::string& address) const {
  const auto found = by_address_.find(address);
  return found == by_address_.end() ? 0 : found->second.size();
}

WaitingRoom::Decision WaitingRoom::admit(const std::string& address, bool short_of_descriptors) const {
  using V = Decision::Verdict;
  const std::size_t held = held_by(address);
  if (held >= per_address_) return {V::AddressFull, std::nullopt};
  if (size_ < total_ && !short_of_descriptors) return {V::Admit, std::nullopt};
  // Full: only an address holding more than this one gives way.
  const std::set<Id>* crowded = most_crowded();
  // With A holding 3 and B 1 in a full room, a newcomer from B replaces A's oldest. At 2 and 2 the
  // next one is refused, so equals cannot keep displacing each other.
  if (!crowded || crowded->size() <= held) return {V::Full, std::nullopt};
  return {V::Admit, *crowded->begin()};
}

// O(addresses waiting), which the total bounds; only asked when full.
const std::set<WaitingRoom::Id>* WaitingRoom::most_crowded() const {
  const std::set<Id>* crowded = nullptr;
  for (const auto& [key, ids] : by_address_) {
    if (!crowded || ids.size() > crowded->size()) crowded = &ids;
  }
  return crowded;
}

std::optional<WaitingRoom::Id> WaitingRoom::most_crowded_oldest() const {
  const std::set<Id>* crowded = most_crowded();
  if (!crowded) return std::nullopt;
  return *crowded->begin();
}

void WaitingRoom::add(const std::string& address, Id id) {
  const bool added = by_address_[address].insert(id).second;
  assert(added);
  if (added) ++size_;
}

void WaitingRoom::remove(const std::string& address, Id id) {
  const auto found = by_address_.find(address);
  if (found == by_address_.end() || found->second.erase(id) == 0) return;
  --size_;
  if (found->second.empty()) by_address_.erase(found);
}

}  // namespace poromina::server
