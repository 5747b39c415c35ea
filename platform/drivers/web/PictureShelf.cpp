/*
 * Looks pictures up on the page once and answers from maps afterwards, misses included. Named
 * pictures and clip frames share one lookup, load(), whose entries stay until the shelf goes;
 * run-time pictures are uploaded on first use and kept beside a weak reference. end_frame() has to
 * run regularly, since it releases the uploads whose source has expired.
 */
#include "platform/drivers/web/PictureShelf.h"

#include "platform/drivers/shared/SpriteNames.h"

namespace poromina::drivers {

PictureShelf::PictureShelf(Page page, const std::string& slices_text, platform::LogSink log)
    : page_(std::move(page)), log_(std::move(log)), slices_(parse_slices(slices_text)) {}

PictureShelf::~PictureShelf() {
  // Only uploads are given back; named pictures were merely found, not created here.
  for (auto& [key, r] : runtime_) page_.release(r.picture.id);
}

const ShelfPicture* PictureShelf::load(const std::string& stem, bool log_missing) {
  if (auto it = loaded_.find(stem); it != loaded_.end()) return it->second ? &*it->second : nullptr;
  std::optional<ShelfPicture> found = is_plain_sprite_name(stem) ? page_.find(stem) : std::nullopt;
  if (found) {
    const auto slice = slices_.find(stem);
    found->slice = slice != slices_.end() ? slice->second : 0;
  } else if (log_missing && log_) {
    log_("no picture named " + stem + " on the page");
  }
  // A miss is stored as nullopt, so the page is not asked again. Map nodes don't move, so the
  // returned pointer survives later insertions.
  auto& kept = loaded_[stem] = found;
  return kept ? &*kept : nullptr;
}

const ShelfPicture* PictureShelf::picture(const std::string& name) { return load(name, true); }

int PictureShelf::frame_count(const std::string& clip) {
  if (auto it = frame_counts_.find(clip); it != frame_counts_.end()) return it->second;
  // Counts up to the first gap: with walk_0, walk_1 and walk_3 on the page, n is 2.
  int n = 0;
  while (load(clip + "_" + std::to_string(n), false) != nullptr) ++n;
  frame_counts_[clip] = n;
  return n;
}

const ShelfPicture* PictureShelf::frame(const std::string& name, const std::string& clip, float progress, bool loops) {
  if (clip.empty()) return picture(name);
  const std::string stem = clip_stem(clip);
  const int n = frame_count(stem);
  if (n == 0) return picture(name);
  return load(stem + "_" + std::to_string(animation_frame_index(n, progress, loops)), false);
}

const ShelfPicture* PictureShelf::runtime(const std::shared_ptr<const engine::Picture>& source) {
  // Four bytes per pixel: a 2x3 picture needs 24. Widening before multiplying keeps large sizes
  // from overflowing int.
  if (!source || source->width <= 0 || source->height <= 0 ||
      source->rgba.size() < static_cast<std::size_t>(source->width) * static_cast<std::size_t>(source->height) * 4U) {
    return nullptr;
  }
  if (auto it = runtime_.find(source.get()); it != runtime_.end()) {
    if (it->second.source.lock() == source) return &it->second.picture;
    // Another picture at the address of one that went.
    page_.release(it->second.picture.id);
    runtime_.erase(it);
  }
  ShelfPicture picture;
  picture.id = page_.upload(*source);
  picture.width = source->width;
  picture.height = source->height;
  return &runtime_.emplace(source.get(), Runtime{source, picture}).first->second.picture;
}

void PictureShelf::end_frame() {
  for (auto it = runtime_.begin(); it != runtime_.end();) {
    if (it->second.source.expired()) {
      page_.release(it->second.picture.id);
      it = runtime_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace poromina::drivers
