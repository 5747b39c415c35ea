/*
 * Finds the asset folder and turns PNG files and run-time pixel buffers into ARGB surfaces, cached
 * by name or by source address. Lookups by name or by clip all end in load(), which remembers
 * failures as well as pictures. Both kinds of picture pass through keep(), which gives them their
 * ids. File pictures stay until the book is destroyed; a run-time copy is freed at end_frame()
 * once its source has expired.
 */
#include "platform/drivers/sdl/SpriteBook.h"

#include <SDL_image.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/drivers/shared/SpriteNames.h"

namespace poromina::drivers {

std::filesystem::path asset_folder() {
  if (const char* dir = std::getenv("POROMINA_ASSETS"); dir != nullptr && *dir != '\0') return dir;
  // Installed: <prefix>/bin/poromina reads <prefix>/share/poromina/assets.
  if (char* base = SDL_GetBasePath(); base != nullptr) {
    // The path copies the string, so base can be freed at once. A base of /usr/bin/ ends up as
    // /usr/share/poromina/assets after normalising.
    const std::filesystem::path installed = std::filesystem::path(base) / ".." / "share" / "poromina" / "assets";
    SDL_free(base);
    std::error_code ec;
    if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
  }
  return POROMINA_ASSET_DIR;
}

SpriteBook::SpriteBook(std::filesystem::path folder, platform::LogSink log)
    : folder_(std::move(folder)), log_(std::move(log)) {
  read_slices();
}

SpriteBook::~SpriteBook() {
  for (auto& [name, picture] : loaded_) SDL_FreeSurface(picture.pixels);
  for (auto& [key, r] : runtime_) SDL_FreeSurface(r.picture.pixels);
}

// One pixel format for every picture, so that scaling and drawing need no conversion.
SpritePicture SpriteBook::keep(SDL_Surface* loaded, int slice) {
  // Takes over the surface passed in and frees it even when the conversion fails. Null input or a
  // failed conversion gives a picture with null pixels, which callers must test for.
  SpritePicture picture;
  if (loaded == nullptr) return picture;
  picture.pixels = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (picture.pixels == nullptr) return picture;
  picture.id = next_id_++;
  picture.width = picture.pixels->w;
  picture.height = picture.pixels->h;
  picture.slice = slice;
  return picture;
}

const SpritePicture* SpriteBook::runtime(const std::shared_ptr<const engine::Picture>& source) {
  // Four bytes per pixel: a 2 by 3 picture needs at least 24, or the surface below would read past
  // the buffer.
  if (!source || source->width <= 0 || source->height <= 0 ||
      source->rgba.size() < static_cast<std::size_t>(source->width) * static_cast<std::size_t>(source->height) * 4U) {
    return nullptr;
  }
  if (auto it = runtime_.find(source.get()); it != runtime_.end()) {
    // A new picture can be allocated at a dead one's address. The cached copy is used only if its
    // weak pointer still locks to this very source; otherwise it is freed and made anew.
    if (it->second.source.lock() == source) return &it->second.picture;
    SDL_FreeSurface(it->second.picture.pixels);
    runtime_.erase(it);
  }
  // The surface only borrows the rows; keep() copies them.
  void* rows = const_cast<std::uint8_t*>(source->rgba.data());
  SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(rows, source->width, source->height, 32, source->width * 4,
                                                         SDL_PIXELFORMAT_ABGR8888);
  const SpritePicture picture = keep(view, 0);
  if (picture.pixels == nullptr) return nullptr;
  return &runtime_.emplace(source.get(), Runtime{source, picture}).first->second.picture;
}

void SpriteBook::end_frame() {
  for (auto it = runtime_.begin(); it != runtime_.end();) {
    if (it->second.source.expired()) {
      SDL_FreeSurface(it->second.picture.pixels);
      it = runtime_.erase(it);
    } else {
      ++it;
    }
  }
}

void SpriteBook::read_slices() {
  std::ifstream in(folder_ / "slices.txt");
  std::ostringstream text;
  text << in.rdbuf();
  slices_ = parse_slices(text.str());
}

const SpritePicture* SpriteBook::load(const std::string& file_stem, bool log_missing) {
  if (auto it = loaded_.find(file_stem); it != loaded_.end()) return &it->second;
  if (missing_.count(file_stem) != 0) return nullptr;
  SpritePicture picture;
  if (is_plain_sprite_name(file_stem)) {
    const std::filesystem::path file = folder_ / (file_stem + ".png");
    const auto slice = slices_.find(file_stem);
    picture = keep(IMG_Load(file.string().c_str()), slice != slices_.end() ? slice->second : 0);
  }
  // A refused name and a failed load both end here; remembering the name keeps later draws from
  // trying the disk again.
  if (picture.pixels == nullptr) {
    missing_[file_stem] = true;
    if (log_missing && log_) log_("no picture named " + file_stem + " in " + folder_.string());
    return nullptr;
  }
  // Adding to a map does not move its other entries, so this pointer stays valid while the book
  // lives.
  return &loaded_.emplace(file_stem, picture).first->second;
}

const SpritePicture* SpriteBook::picture(const std::string& name) { return load(name, true); }

int SpriteBook::frame_count(const std::string& clip) {
  // Counting stops at the first gap: frames 0, 1 and 3 give 2. It also loads the frames it counts,
  // and a count of 0 is cached too.
  if (auto it = frame_counts_.find(clip); it != frame_counts_.end()) return it->second;
  int n = 0;
  while (load(clip + "_" + std::to_string(n), false) != nullptr) ++n;
  frame_counts_[clip] = n;
  return n;
}

const SpritePicture* SpriteBook::frame(const std::string& name, const std::string& clip, float progress, bool loops) {
  if (clip.empty()) return picture(name);
  const std::string stem = clip_stem(clip);
  const int n = frame_count(stem);
  if (n == 0) return picture(name);
  return load(stem + "_" + std::to_string(animation_frame_index(n, progress, loops)), false);
}

}  // namespace poromina::drivers
