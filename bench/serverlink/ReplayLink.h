#pragma once
// A native link for the benchmark: it is always connected, has no events and
// hands out one message a fixed number of times per drain, then "nothing
// waiting", so every drain loop sees the same batch.

#include <cstdint>
#include <vector>

namespace poromina::bench {

class ReplayLink {
 public:
  static ReplayLink& instance();

  void replay(std::vector<std::uint8_t> message, int per_drain);
  int recv(std::uint8_t* buffer, int capacity);

 private:
  std::vector<std::uint8_t> message_;
  int per_drain_ = 0;
  int left_ = 0;
};

}  // namespace poromina::bench
