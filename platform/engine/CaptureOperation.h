#pragma once
// A screen capture on its way: the backend finishes it once the picture is
// written (or could not be), so whoever waits for it needs no file to poll.
// Finished on the main thread, like everything a backend does.

#include <cassert>
#include <string>
#include <utility>

#include "platform/engine/AsyncOperation.h"

namespace poromina::engine {

class CaptureOperation final : public AsyncOperation {
 public:
  bool is_done() const override { return done_; }
  // Meaningful once done.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  void succeed() { finish(true, {}); }
  void fail(std::string why) { finish(false, std::move(why)); }

 private:
  void finish(bool ok, std::string why) {
    assert(!done_ && "a capture is finished once");
    ok_ = ok;
    error_ = std::move(why);
    done_ = true;
  }

  bool done_ = false;
  bool ok_ = false;
  std::string error_;
};

}  // namespace poromina::engine
