#pragma once
// The game's pictures, loaded from the asset folder when first drawn:
// "<name>.png", animation frames "<clip>_<n>.png" (n from 0), and in
// "slices.txt" the border a stretched panel keeps unscaled ("panel 28").
// They are kept as pixels; textures are made at the sizes they are drawn
// (ScaledTextures).

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/LogSink.h"
#include "platform/engine/Picture.h"

namespace poromina::drivers {

struct SpritePicture {
  SDL_Surface* pixels = nullptr;  // ARGB8888, owned by the book
  std::uint64_t id = 0;           // never reused, unlike the address of a gone run-time picture
  int width = 0;
  int height = 0;
  int slice = 0;  // border in picture pixels kept when stretched; 0 stretches all
};

class SpriteBook {
 public:
  SpriteBook(std::filesystem::path folder, platform::LogSink log);
  SpriteBook(const SpriteBook&) = delete;
  SpriteBook& operator=(const SpriteBook&) = delete;
  ~SpriteBook();

  // Null when there is no such picture (logged once per name).
  const SpritePicture* picture(const std::string& name);
  // The frame of the clip at its progress (laps played), or the named
  // picture when the clip has no frames of its own.
  const SpritePicture* frame(const std::string& name, const std::string& clip, float progress, bool loops);
  // A picture made at run time (a downloaded advert), kept while it lives.
  const SpritePicture* runtime(const std::shared_ptr<const engine::Picture>& picture);
  // Lets the copies of run-time pictures that are gone go too.
  void end_frame();

 private:
  const SpritePicture* load(const std::string& file_stem, bool log_missing);
  int frame_count(const std::string& clip);
  void read_slices();
  SpritePicture keep(SDL_Surface* loaded, int slice);

  std::filesystem::path folder_;
  platform::LogSink log_;
  std::map<std::string, SpritePicture> loaded_;
  std::map<std::string, bool> missing_;
  std::map<std::string, int> frame_counts_;
  std::map<std::string, int> slices_;
  struct Runtime {
    std::weak_ptr<const engine::Picture> source;
    SpritePicture picture;
  };
  std::map<const engine::Picture*, Runtime> runtime_;
  std::uint64_t next_id_ = 1;
};

// The folder the pictures and sounds are read from: $POROMINA_ASSETS, else
// the installed one beside the program (<prefix>/share/poromina/assets), else
// the source tree's.
std::filesystem::path asset_folder();

}  // namespace poromina::drivers
