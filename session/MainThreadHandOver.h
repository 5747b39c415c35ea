#pragma once
// Work handed to the main thread from other threads (the advertising SDK's
// events): posted from any thread, run on the main thread in the order
// posted. The one lock is taken only to move the queue.

#include <functional>
#include <mutex>
#include <vector>

namespace poromina {

class MainThreadHandOver {
 public:
  void post(std::function<void()> work);
  // Runs what has been posted so far; work posted meanwhile waits for the next call.
  void run_pending();

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace poromina
