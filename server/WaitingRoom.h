#pragma once
// The connections that have not said HELLO yet, by address. They cost a
// descriptor and memory before anyone knows who they are, so they are
// bounded in all and per address; and when the total is reached, a
// newcomer from an address holding fewer takes the place of the oldest
// waiting connection of the address that holds the most. So no address, and
// no few addresses together, can keep another address's players out.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace poromina::server {

class WaitingRoom {
 public:
  using Id = std::uint64_t;

  struct Decision {
    enum class Verdict { Admit, AddressFull, Full };
    Verdict verdict = Verdict::Admit;
    std::optional<Id> evict;  // with Admit: close this one first
  };

  WaitingRoom(std::size_t total, std::size_t per_address);
  void set_bounds(std::size_t total, std::size_t per_address);

  // Whether a new connection from `address` may wait, and whom it replaces.
  // Short of descriptors, the room counts as full whatever its size.
  Decision admit(const std::string& address, bool short_of_descriptors = false) const;
  // The oldest waiting connection of the address that holds the most: the
  // one to close when descriptors run out.
  std::optional<Id> most_crowded_oldest() const;

  void add(const std::string& address, Id id);
  void remove(const std::string& address, Id id);  // harmless when not there

  std::size_t size() const { return size_; }
  std::size_t held_by(const std::string& address) const;
  std::size_t total() const { return total_; }
  std::size_t per_address() const { return per_address_; }

 private:
  const std::set<Id>* most_crowded() const;

  std::size_t total_;
  std::size_t per_address_;
  std::size_t size_ = 0;
  std::map<std::string, std::set<Id>> by_address_;  // ids grow, so the first is the oldest
};

}  // namespace poromina::server
