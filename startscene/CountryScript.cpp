/*
 * Turns country numbers into names and builds the dropdown options from the same two tables. A
 * number is a table position plus one, so both tables must keep the same order. The start scene
 * saves the picked option index as the country, so reordering the tables would change what saved
 * numbers mean.
 */
#include "startscene/CountryScript.h"

#include <array>
#include <string_view>

namespace poromina {
namespace {

// A table with fewer entries than this still compiles and ends in empty names, so the count and
// both tables change together.
constexpr std::size_t kCountries = 20;

constexpr std::array<std::string_view, kCountries> kJapanese = {
    "日本",     "アメリカ", "イギリス",     "ロシア",       "中国",     "フランス", "ドイツ",
    "イタリア", "カナダ",   "EU",           "インド",       "ブラジル", "アルゼンチン", "メキシコ",
    "オーストラリア", "南アフリカ", "韓国", "インドネシア", "サウジアラビア", "トルコ",
};

constexpr std::array<std::string_view, kCountries> kEnglish = {
    "Japan",     "United States", "United Kingdom", "Russia", "China",     "France",       "Germany",
    "Italy",     "Canada",        "EU",             "India",  "Brazil",    "Argentina",    "Mexico",
    "Australia", "South Africa",  "Korea",          "Indonesia", "Saudi Arabia", "Turkey",
};

// n - 1 taken as unsigned: 0 and every negative number fall outside too.
std::string name_of(const std::array<std::string_view, kCountries>& names, std::int16_t num) {
  // 1 gives index 0, Japan, and 20 gives index 19, Turkey; 0 wraps round to the largest unsigned
  // value, so one comparison covers both ends.
  const auto index = static_cast<unsigned int>(static_cast<int>(num) - 1);
  return index <= kCountries - 1 ? std::string(names[index]) : std::string();
}

std::vector<std::string> list_of(std::string_view prompt, const std::array<std::string_view, kCountries>& names) {
  std::vector<std::string> list;
  list.reserve(kCountries + 1);
  list.emplace_back(prompt);
  for (std::string_view name : names) list.emplace_back(name);
  return list;
}

}  // namespace

std::string CountryScript::get_country_jp(std::int16_t num) { return name_of(kJapanese, num); }
std::string CountryScript::get_country_en(std::int16_t num) { return name_of(kEnglish, num); }
std::vector<std::string> CountryScript::get_country_list_jp() { return list_of("選択する", kJapanese); }
std::vector<std::string> CountryScript::get_country_list_en() { return list_of("Please select", kEnglish); }

}  // namespace poromina
