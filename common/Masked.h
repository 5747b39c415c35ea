#pragma once
// Values kept XOR-masked in memory so that a memory scanner does not find
// the plain number. Every instance has its own random key, and every write
// moves to a new key. They read and write like the plain type.

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <type_traits>

namespace poromina {

namespace masked_detail {

inline std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline std::uint64_t fresh_key() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace masked_detail

template <class T>
class Masked {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(std::uint64_t));

 public:
  Masked() : Masked(T{}) {}
  Masked(T value) : key_(masked_detail::fresh_key()) { store(value); }  // NOLINT: reads like T
  Masked(const Masked& other) : key_(masked_detail::fresh_key()) { store(other.get()); }
  Masked& operator=(const Masked& other) {
    set(other.get());
    return *this;
  }
  Masked& operator=(T value) {
    set(value);
    return *this;
  }

  T get() const {
    const std::uint64_t bits = masked_ ^ key_;
    T value{};
    std::memcpy(&value, &bits, sizeof(T));
    return value;
  }
  operator T() const { return get(); }  // NOLINT: reads like T

  void set(T value) {
    // The next key comes from this instance's key alone; key ^ masked is the
    // old plain value, so a key made from it would be the same in every
    // instance that held that value.
    key_ = masked_detail::splitmix64(key_);
    store(value);
  }

  Masked& operator++()
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
  {
    set(static_cast<T>(get() + 1));
    return *this;
  }
  Masked& operator--()
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
  {
    set(static_cast<T>(get() - 1));
    return *this;
  }

  // For tests: the value as it sits in memory.
  std::uint64_t masked_bits() const { return masked_; }

 private:
  void store(T value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    masked_ = bits ^ key_;
  }

  std::uint64_t key_ = 0;
  std::uint64_t masked_ = 0;
};

using MaskedInt = Masked<std::int32_t>;
using MaskedShort = Masked<std::int16_t>;
using MaskedUInt = Masked<std::uint32_t>;
using MaskedFloat = Masked<float>;
using MaskedBool = Masked<bool>;

}  // namespace poromina
