#pragma once
// Work that finishes off the main thread (an HTTP request, an advert load).
// A timed task awaits it; the engine polls is_done() once per frame on the
// main thread, so finishing only has to publish an atomic flag.

namespace poromina::engine {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool is_done() const = 0;
};

}  // namespace poromina::engine
