#pragma once
// The page's side of the browser backend for native tests: the calls of
// PageCalls.h, recorded. One page for the test process, as a browser tab has.

#include <map>
#include <string>
#include <vector>

namespace poromina::testing_web {

struct FakePageState {
  int width = 720;
  int height = 1280;
  std::map<std::string, std::pair<int, int>> pictures;  // stem -> size
  int frames_painted = 0;
  std::string number_grouping;  // as the page gives it: "<separator>\t<sizes>"
  std::vector<std::string> captures;
  std::vector<int> capture_tickets;
  std::vector<std::string> texts_drawn;  // this frame's
  bool box_shown = false;
  std::string box_text;
  int box_moves = 0;
  std::pair<float, float> box_at{};
  std::vector<std::string> played;  // "<object>:<clip>"
  std::vector<std::string> stopped;
  std::vector<std::string> opened;
  std::vector<std::string> log;
};

// Cleared at every test's start.
FakePageState& fake_page();

}  // namespace poromina::testing_web
