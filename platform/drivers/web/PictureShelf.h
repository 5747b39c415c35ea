#pragma once
// The game's pictures as the page holds them, by number: "<name>" for a
// named picture, animation frames "<clip>_<n>" (n from 0), and from
// "slices.txt" the border a stretched panel keeps unscaled ("panel 28").
// The page loads the files before the game starts, so a picture's size is
// known when it is first drawn. Run-time pictures (a downloaded advert) are
// handed to the page once and let go when they are gone.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/LogSink.h"
#include "platform/engine/Picture.h"

namespace poromina::drivers {

struct ShelfPicture {
  int id = 0;  // the page's number for it
  int width = 0;
  int height = 0;
  int slice = 0;  // border in picture pixels kept when stretched; 0 stretches all
};

class PictureShelf {
 public:
  struct Page {
    // The loaded file "<stem>.png" (id, width, height), or none.
    std::function<std::optional<ShelfPicture>(const std::string& stem)> find;
    // Copies a run-time picture to the page; its number.
    std::function<int(const engine::Picture& picture)> upload;
    std::function<void(int id)> release;
  };

  PictureShelf(Page page, const std::string& slices_text, platform::LogSink log);
  PictureShelf(const PictureShelf&) = delete;
  PictureShelf& operator=(const PictureShelf&) = delete;
  ~PictureShelf();

  // Null when there is no such picture (logged once per name).
  const ShelfPicture* picture(const std::string& name);
  // The frame of the clip at its progress (laps played), or the named
  // picture when the clip has no frames of its own.
  const ShelfPicture* frame(const std::string& name, const std::string& clip, float progress, bool loops);
  const ShelfPicture* runtime(const std::shared_ptr<const engine::Picture>& picture);
  // Lets the page's copies of run-time pictures that are gone go too.
  void end_frame();

 private:
  const ShelfPicture* load(const std::string& stem, bool log_missing);
  int frame_count(const std::string& clip);

  Page page_;
  platform::LogSink log_;
  std::map<std::string, int> slices_;
  std::map<std::string, std::optional<ShelfPicture>> loaded_;
  std::map<std::string, int> frame_counts_;
  struct Runtime {
    std::weak_ptr<const engine::Picture> source;
    ShelfPicture picture;
  };
  std::map<const engine::Picture*, Runtime> runtime_;
};

}  // namespace poromina::drivers
