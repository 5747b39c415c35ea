/*
 * Checks the country and prefecture names looked up by number, first on chosen rows and the
 * numbers just outside the range, then for every option of the selection lists. The lists and the
 * lookups must agree, because an option's position is used as its number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "startscene/CountryScript.h"
#include "startscene/PrefecturesScript.h"

namespace poromina {
namespace {

struct Lookup {
  std::int16_t num;
  const char* jp;
  const char* en;
};

// A number out of range gives empty text. The int16 extremes show that negative and very large
// numbers do not reach the table.
TEST(CountryScript, NamesOnlyOneToTwenty) {
  const Lookup cases[] = {
      {0, "", ""},         {1, "日本", "Japan"},   {10, "EU", "EU"}, {20, "トルコ", "Turkey"},
      {21, "", ""},        {-1, "", ""},           {32767, "", ""},  {-32768, "", ""},
  };
  for (const Lookup& c : cases) {
    EXPECT_EQ(CountryScript::get_country_jp(c.num), c.jp) << c.num;
    EXPECT_EQ(CountryScript::get_country_en(c.num), c.en) << c.num;
  }
}

// The valid numbers end at 47, so 48 is the first one above them to give empty text.
TEST(PrefecturesScript, NamesOnlyOneToFortySeven) {
  const Lookup cases[] = {
      {0, "", ""},           {1, "沖縄県", "Okinawa"},   {2, "北海道", "Hokkaido"}, {41, "福岡県", "Fukuoka"},
      {47, "鹿児島県", "Kagoshima"}, {48, "", ""},       {-1, "", ""},              {32767, "", ""},
      // Romanisations kept as the game has always shown them.
      {15, "神奈川県", "Knagawa"},   {29, "兵庫県", "Hyougo"}, {40, "高知県", "Kouchi"},
  };
  for (const Lookup& c : cases) {
    EXPECT_EQ(PrefecturesScript::get_prefecture_jp(c.num), c.jp) << c.num;
    EXPECT_EQ(PrefecturesScript::get_prefecture_en(c.num), c.en) << c.num;
  }
}

// Position 0 holds the prompt, which makes 20 countries 21 entries and 47 prefectures 48. The
// sizes are asserted first because the loops index up to them.
TEST(Tables, ListsStartWithThePromptAndOptionIIsNumberI) {
  const auto jp = CountryScript::get_country_list_jp();
  const auto en = CountryScript::get_country_list_en();
  const auto prefectures = PrefecturesScript::get_prefecture_list();
  ASSERT_EQ(jp.size(), 21u);
  ASSERT_EQ(en.size(), 21u);
  ASSERT_EQ(prefectures.size(), 48u);
  EXPECT_EQ(jp[0], "選択する");
  EXPECT_EQ(en[0], "Please select");
  EXPECT_EQ(prefectures[0], "選択する");
  for (std::int16_t i = 1; i < 21; ++i) {
    EXPECT_EQ(jp[static_cast<std::size_t>(i)], CountryScript::get_country_jp(i)) << i;
    EXPECT_EQ(en[static_cast<std::size_t>(i)], CountryScript::get_country_en(i)) << i;
  }
  for (std::int16_t i = 1; i < 48; ++i) {
    EXPECT_EQ(prefectures[static_cast<std::size_t>(i)], PrefecturesScript::get_prefecture_jp(i)) << i;
    // There is no English list here to compare with, so each name is only required to exist.
    EXPECT_FALSE(PrefecturesScript::get_prefecture_en(i).empty()) << i;
  }
}

}  // namespace
}  // namespace poromina
