#pragma once
// The page's side of the picture shelf for tests: named pictures of given
// sizes, and run-time pictures counted as they are handed over and let go.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/drivers/web/PictureShelf.h"

namespace poromina::testing_web {

struct PageFake {
  struct Size {
    int width = 0;
    int height = 0;
  };
  std::map<std::string, Size> files;
  std::vector<std::string> asked;
  int uploads = 0;
  std::vector<int> released;

  drivers::PictureShelf::Page page() {
    drivers::PictureShelf::Page p;
    p.find = [this](const std::string& stem) -> std::optional<drivers::ShelfPicture> {
      asked.push_back(stem);
      auto it = files.find(stem);
      if (it == files.end()) return std::nullopt;
      return drivers::ShelfPicture{static_cast<int>(std::distance(files.begin(), it)), it->second.width,
                                   it->second.height, 0};
    };
    p.upload = [this](const engine::Picture&) { return 1000 + uploads++; };
    p.release = [this](int id) { released.push_back(id); };
    return p;
  }
};

}  // namespace poromina::testing_web
