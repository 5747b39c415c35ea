#pragma once
// Prefecture numbers to names, and the option list of the prefecture
// dropdown. 1 to 47 are Japan's prefectures, starting with Okinawa and then
// from Hokkaido southwards; 48 (every country but Japan) and any other number
// have no name.

#include <cstdint>
#include <string>
#include <vector>

namespace poromina {

class PrefecturesScript {
 public:
  PrefecturesScript() = delete;

  // The empty text for a number without a name.
  static std::string get_prefecture_jp(std::int16_t num);
  static std::string get_prefecture_en(std::int16_t num);
  // The "select" prompt, then prefectures 1 to 47 in Japanese: option i is
  // prefecture i. There is no English list.
  static std::vector<std::string> get_prefecture_list();
};

}  // namespace poromina
