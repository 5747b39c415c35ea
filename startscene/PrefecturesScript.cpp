/*
 * Turns prefecture numbers into Japanese or English names and builds the Japanese option list. A
 * number is a table position plus one, so the two tables must run in the same order. The start
 * scene saves the picked option index as the prefecture, so moving an entry would change what
 * saved numbers mean.
 */
#include "startscene/PrefecturesScript.h"

#include <array>
#include <string_view>

namespace poromina {
namespace {

// Too few entries in a table would compile and leave empty names at the end.
constexpr std::size_t kPrefectures = 47;

constexpr std::array<std::string_view, kPrefectures> kJapanese = {
    "沖縄県", "北海道", "青森県", "岩手県",   "宮城県", "秋田県", "山形県", "福島県", "茨城県", "栃木県",
    "群馬県", "埼玉県", "千葉県", "東京都",   "神奈川県", "新潟県", "富山県", "石川県", "福井県", "山梨県",
    "長野県", "岐阜県", "静岡県", "愛知県",   "三重県", "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県",
    "和歌山県", "鳥取県", "島根県", "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県", "高知県",
    "福岡県", "佐賀県", "長崎県", "熊本県",   "大分県", "宮崎県", "鹿児島県",
};

// The romanisations are the ones the game has always shown.
constexpr std::array<std::string_view, kPrefectures> kEnglish = {
    "Okinawa",  "Hokkaido", "Aomori",    "Iwate",     "Miyagi",   "Akita",    "Yamagata", "Fukushima",
    "Ibaraki",  "Tochigi",  "Gunma",     "Saitama",   "Chiba",    "Tokyo",    "Knagawa",  "Niigata",
    "Toyama",   "Ishikawa", "Fukui",     "Yamanashi", "Nagano",   "Gifu",     "Shizuoka", "Aichi",
    "Mie",      "Shiga",    "Kyoto",     "Osaka",     "Hyougo",   "Nara",     "Wakayama", "Tottori",
    "Shimane",  "Okayama",  "Hiroshima", "Yamaguchi", "Tokushima", "Kagawa",  "Ehime",    "Kouchi",
    "Fukuoka",  "Saga",     "Nagasaki",  "Kumamoto",  "Oita",     "Miyazaki", "Kagoshima",
};

// n - 1 taken as unsigned: 0 and every negative number fall outside too.
std::string name_of(const std::array<std::string_view, kPrefectures>& names, std::int16_t num) {
  // 47 gives index 46, Kagoshima. 48, which the start scene stores outside Japan, gives 47, one
  // past the end, and so an empty name.
  const auto index = static_cast<unsigned int>(static_cast<int>(num) - 1);
  return index <= kPrefectures - 1 ? std::string(names[index]) : std::string();
}

}  // namespace

std::string PrefecturesScript::get_prefecture_jp(std::int16_t num) { return name_of(kJapanese, num); }
std::string PrefecturesScript::get_prefecture_en(std::int16_t num) { return name_of(kEnglish, num); }

// The prompt in slot 0 shifts the names by one, which makes option and number equal: Tokyo, at
// table index 13, is option 14 and prefecture 14.
std::vector<std::string> PrefecturesScript::get_prefecture_list() {
  std::vector<std::string> list;
  list.reserve(kPrefectures + 1);
  list.emplace_back("選択する");
  for (std::string_view name : kJapanese) list.emplace_back(name);
  return list;
}

}  // namespace poromina
