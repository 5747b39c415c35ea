#pragma once
// Where frame time comes from. The real clock follows the machine; the
// virtual clock moves only when the runner advances it, so tests and --fast
// runs are repeatable.

#include <chrono>

namespace poromina::engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the app started.
  virtual double now() const = 0;
};

class RealClock final : public Clock {
 public:
  double now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class VirtualClock final : public Clock {
 public:
  double now() const override { return now_; }
  void advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 0.0;
};

}  // namespace poromina::engine
