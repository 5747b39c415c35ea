#pragma once
// A picture decoded off the frame loop, so a large body never stalls it: on a
// worker thread natively, by the browser itself (createImageBitmap) in the
// browser build. A timed task awaits it like any other asynchronous operation.
// Both check the header's size first (see decode_picture for the bounds).

#include <memory>
#include <optional>
#include <string>
#ifndef __EMSCRIPTEN__
#include <future>
#endif

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Picture.h"

namespace poromina::platform {

class PictureDecode final : public engine::AsyncOperation {
 public:
  // Starts decoding a copy of `bytes`.
  static std::shared_ptr<PictureDecode> start(std::string bytes);

  bool is_done() const override;
  // Once done: the picture, or nullopt with why().
  std::optional<engine::Picture>& picture() { return result_.picture; }
  const std::string& why() const { return result_.why; }
  // Takes the result (natively: waits for the worker, as the destructor does).
  void finish();

#ifdef __EMSCRIPTEN__
  // The browser's answer, from its callback.
  void answer(std::optional<engine::Picture> picture, std::string why);
#endif

 private:
  struct Result {
    std::optional<engine::Picture> picture;
    std::string why;
  };
#ifdef __EMSCRIPTEN__
  bool done_ = false;
#else
  std::future<Result> running_;
#endif
  Result result_;
};

}  // namespace poromina::platform
