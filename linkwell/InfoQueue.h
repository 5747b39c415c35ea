#pragma once
// The information codes of one slot, oldest first. A poll returns 0 once after
// every code, so a client that reads until 0 each frame sees one event a frame.

#include <cstdint>
#include <deque>

namespace linkwell {

class InfoQueue {
 public:
  void push(std::int32_t code);
  std::int32_t pop();
  void clear();

 private:
  std::deque<std::int32_t> codes_;
  bool gap_due_ = false;
};

}  // namespace linkwell
