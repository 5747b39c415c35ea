#pragma once
// A picture decoded on a worker thread, so a large body never stalls the
// frame loop; a timed task awaits it like any other asynchronous operation.

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Picture.h"

namespace poromina::platform {

class PictureDecode final : public engine::AsyncOperation {
 public:
  // Starts decoding a copy of `bytes` (see decode_picture for the bounds).
  static std::shared_ptr<PictureDecode> start(std::string bytes);

  bool is_done() const override;
  // Once done: the picture, or nullopt with why().
  std::optional<engine::Picture>& picture() { return result_.picture; }
  const std::string& why() const { return result_.why; }
  // Waits for the worker (the destructor does too) and takes its result.
  void finish();

 private:
  struct Result {
    std::optional<engine::Picture> picture;
    std::string why;
  };
  std::future<Result> running_;
  Result result_;
};

}  // namespace poromina::platform
