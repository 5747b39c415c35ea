// No picture codec in the browser build yet: every decode fails at once.

#include <future>

#include "platform/image/ImageCodec.h"
#include "platform/image/PictureDecode.h"

namespace poromina::platform {
namespace {

constexpr const char* kNoCodec = "no picture codec in this browser build";

}  // namespace

std::optional<PictureSize> read_picture_size(std::string_view /*bytes*/, std::string* error) {
  if (error != nullptr) *error = kNoCodec;
  return std::nullopt;
}

std::optional<engine::Picture> decode_picture(std::string_view /*bytes*/, std::string* error, PictureSize /*largest*/) {
  if (error != nullptr) *error = kNoCodec;
  return std::nullopt;
}

bool write_png(const engine::Picture& /*picture*/, const std::filesystem::path& /*path*/, std::string* error) {
  if (error != nullptr) *error = kNoCodec;
  return false;
}

// The result is set before returning, so is_done() is true on the first poll and finish() collects
// the failure without waiting. The shared state outlives the local promise, so the future stays
// usable.
std::shared_ptr<PictureDecode> PictureDecode::start(std::string /*bytes*/) {
  auto op = std::make_shared<PictureDecode>();
  std::promise<Result> done;
  op->running_ = done.get_future();
  done.set_value(Result{std::nullopt, kNoCodec});
  return op;
}

bool PictureDecode::is_done() const {
  // No future counts as done, which also keeps wait_for() off an invalid one. The zero timeout
  // makes this a poll that never blocks.
  return !running_.valid() || running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void PictureDecode::finish() {
  // Without a valid future, `result_` stays as it was.
  if (running_.valid()) result_ = running_.get();
}

}  // namespace poromina::platform
