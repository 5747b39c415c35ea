#pragma once
// Country numbers to names, and the option lists of the country dropdown.
// 1 to 20 are countries (1 is Japan); any other number has no name.

#include <cstdint>
#include <string>
#include <vector>

namespace poromina {

class CountryScript {
 public:
  CountryScript() = delete;

  // The empty text for a number without a name.
  static std::string get_country_jp(std::int16_t num);
  static std::string get_country_en(std::int16_t num);
  // The "select" prompt, then countries 1 to 20: option i is country i.
  static std::vector<std::string> get_country_list_jp();
  static std::vector<std::string> get_country_list_en();
};

}  // namespace poromina
