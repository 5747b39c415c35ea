// The browser build's PictureDecode: the browser decodes (createImageBitmap,
// then the pixels off a canvas) in its own time and answers in a callback.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/image/ImageCodec.h"
#include "platform/image/PictureDecode.h"

// Answers _poromina_picture_decoded(id, width, height, rgba, error) later:
// rgba is malloc'd (width * height * 4 bytes, not premultiplied), or 0 with a
// malloc'd error text.
EM_JS(void, poromina_picture_decode, (int id, const unsigned char* bytes, int length), {
  const copy = HEAPU8.slice(bytes, bytes + length);
  const put = (text) => {
    const size = lengthBytesUTF8(text) + 1;
    const at = _malloc(size);
    stringToUTF8(text, at, size);
    return at;
  };
  (async () => {
    try {
      // Rejects when the browser cannot decode the bytes; the catch below turns that into the
      // error text.
      const bitmap = await createImageBitmap(new Blob([copy]),
                                             { premultiplyAlpha: "none", colorSpaceConversion: "none" });
      const width = bitmap.width;
      const height = bitmap.height;
      const canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(width, height)
                                                            : document.createElement("canvas");
      // A canvas element starts at 300 x 150, so the fallback needs its size set or larger
      // pictures would be cut off.
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      // Frees the bitmap's memory now rather than at some later garbage collection.
      if (bitmap.close) bitmap.close();
      // Rows come as R, G, B, A without padding: a 2 x 3 picture gives 24 bytes.
      const pixels = context.getImageData(0, 0, width, height).data;
      // The callback takes over this buffer and frees it.
      const at = _malloc(pixels.length);
      HEAPU8.set(pixels, at);
      Module["_poromina_picture_decoded"](id, width, height, at, 0);
    } catch (e) {
      Module["_poromina_picture_decoded"](id, 0, 0, 0, put("cannot decode the picture: " + String(e && e.message || e)));
    }
  })();
});

namespace poromina::platform {
namespace {

// The browser's callback has only a number: the decodes still awaited, by it.
std::unordered_map<int, std::weak_ptr<PictureDecode>>& awaited() {
  // Holds weak pointers, so a decode its caller has dropped is not kept alive until the browser
  // answers. The map is never deleted and stays usable during static destruction.
  static auto* const map = new std::unordered_map<int, std::weak_ptr<PictureDecode>>;
  return *map;
}

// Counts from 1, so each decode's answer can be matched even when several finish out of order.
int next_id() {
  static int id = 0;
  return ++id;
}

}  // namespace

// The header is checked first, so a picture declaring more than kMaxPictureSize never reaches the
// browser. On a bad header the returned operation is already done, with the reason in its result.
std::shared_ptr<PictureDecode> PictureDecode::start(std::string bytes) {
  auto op = std::make_shared<PictureDecode>();
  std::string why;
  if (!check_picture_header(bytes, &why)) {
    op->answer(std::nullopt, std::move(why));
    return op;
  }
  const int id = next_id();
  // Registered before the decode starts, so that the callback can find it.
  awaited()[id] = op;
  // The script copies the bytes before its first await, so the local string may go when this
  // returns.
  poromina_picture_decode(id, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  return op;
}

bool PictureDecode::is_done() const { return done_; }

// Does no work, as answer() stores the result itself.
void PictureDecode::finish() {}

// done_ is set last, once both parts of the result are in place.
void PictureDecode::answer(std::optional<engine::Picture> picture, std::string why) {
  result_.picture = std::move(picture);
  result_.why = std::move(why);
  done_ = true;
}

// Only the header's size is checked before decoding; a picture whose pixels
// disagree with it is refused all the same.
std::optional<engine::Picture> decode_picture(std::string_view bytes, std::string* error, PictureSize largest) {
  // No picture comes back either way; the check only chooses the error: the header's own fault, or
  // the hint to use PictureDecode.
  if (!check_picture_header(bytes, error, largest)) return std::nullopt;
  *error = "the browser decodes pictures asynchronously: use PictureDecode";
  return std::nullopt;
}

bool write_png(const engine::Picture&, const std::filesystem::path&, std::string* error) {
  *error = "the browser build writes no picture files";
  return false;
}

}  // namespace poromina::platform

// Receives either pixels or an error text, and owns both buffers. They are freed even if nobody
// waits for the answer any more.
extern "C" EMSCRIPTEN_KEEPALIVE void poromina_picture_decoded(int id, int width, int height, unsigned char* rgba,
                                                              char* error) {
  using poromina::platform::kMaxPictureSize;
  auto& awaited = poromina::platform::awaited();
  const auto found = awaited.find(id);
  std::shared_ptr<poromina::platform::PictureDecode> op;
  if (found != awaited.end()) {
    // lock() gives null when the caller has dropped the decode; the entry is erased all the same,
    // so ids do not pile up.
    op = found->second.lock();
    awaited.erase(found);
  }
  std::string why = error != nullptr ? error : "";
  std::optional<poromina::engine::Picture> picture;
  // Tests the size before it is multiplied out below: at most 2048 x 2048 x 4 = 16,777,216 bytes,
  // which fits a 32-bit size_t.
  if (rgba != nullptr && (width > kMaxPictureSize.width || height > kMaxPictureSize.height || width <= 0 ||
                          height <= 0)) {
    why = "the decoded picture is " + std::to_string(width) + " x " + std::to_string(height) +
          " pixels, not what its header says";
  } else if (rgba != nullptr) {
    picture.emplace();
    picture->width = width;
    picture->height = height;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4U;
    picture->rgba.assign(rgba, rgba + size);
  }
  // The pixels and the text were copied above, and free() accepts the null one of the pair.
  std::free(rgba);
  std::free(error);
  if (op) op->answer(std::move(picture), std::move(why));
}
