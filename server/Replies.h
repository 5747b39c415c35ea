#pragma once
// The answers to one request. Nearly every request a playing client sends
// (its population, its login count) has one short answer: that one is kept
// inside this object, so answering allocates nothing; longer or further
// answers (rankings, the chat history) are kept as messages of their own.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace poromina::server {

class Replies {
 public:
  static constexpr std::size_t kInlineBytes = 64;

  void add(std::span<const std::uint8_t> message) {
    if (size() == 0 && message.size() <= kInlineBytes) {
      std::copy(message.begin(), message.end(), first_.begin());
      first_size_ = message.size();
      has_first_ = true;
      return;
    }
    more_.emplace_back(message.begin(), message.end());
  }
  void add(std::vector<std::uint8_t>&& message) {
    if (size() == 0 && message.size() <= kInlineBytes) {
      add(std::span<const std::uint8_t>(message));
      return;
    }
    more_.push_back(std::move(message));
  }
  std::size_t size() const { return (has_first_ ? 1 : 0) + more_.size(); }
  bool empty() const { return size() == 0; }
  std::span<const std::uint8_t> operator[](std::size_t i) const {
    assert(i < size());
    if (has_first_) {
      if (i == 0) return {first_.data(), first_size_};
      --i;
    }
    return more_[i];
  }
  std::span<const std::uint8_t> at(std::size_t i) const { return (*this)[i]; }

  class Iterator {
   public:
    Iterator(const Replies& replies, std::size_t index) : replies_(&replies), index_(index) {}
    std::span<const std::uint8_t> operator*() const { return (*replies_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const Replies* replies_;
    std::size_t index_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

 private:
  std::array<std::uint8_t, kInlineBytes> first_{};
  std::size_t first_size_ = 0;
  bool has_first_ = false;
  std::vector<std::vector<std::uint8_t>> more_;
};

}  // namespace poromina::server
