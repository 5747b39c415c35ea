/*
 * Runs decode_picture on a std::async thread and keeps its future; picture() and why() stay empty
 * until finish() moves the outcome into result_.
 */
#include "platform/image/PictureDecode.h"

#include <chrono>

#include "platform/image/ImageCodec.h"

namespace poromina::platform {

std::shared_ptr<PictureDecode> PictureDecode::start(std::string bytes) {
  auto op = std::make_shared<PictureDecode>();
  op->running_ = std::async(std::launch::async, [bytes = std::move(bytes)] {
    Result r;
    r.picture = decode_picture(bytes, &r.why);
    return r;
  });
  return op;
}

bool PictureDecode::is_done() const {
  return !running_.valid() || running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void PictureDecode::finish() {
  // get() leaves the future invalid, so a second finish() changes nothing and is_done() stays
  // true.
  if (running_.valid()) result_ = running_.get();
}

}  // namespace poromina::platform
