// How texts fit their rectangles: Japanese lines break by the line-breaking
// rules, a paragraph keeps no one- or two-character last line, each role
// fits its own way and never below the readable floor, and the texts of a
// list share one size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/ui/LineBreak.h"
#include "platform/engine/ui/TextMetrics.h"
#include "platform/engine/ui/TextSizes.h"

namespace poromina::engine {
namespace {

// Reads the code point at the start. `next_code_point` takes the offset by reference and moves it
// on, and the new offset is dropped here. Callers must pass a non-empty string.
char32_t first_of(const std::string& s) {
  std::size_t i = 0;
  return next_code_point(s, i);
}

// Steps back from the last byte over UTF-8 continuation bytes (10xxxxxx) to the lead byte, then
// decodes from there. For "。", three bytes long, that is two steps. An empty string would wrap
// `size() - 1`, so callers check for emptiness first.
char32_t last_of(const std::string& s) {
  std::size_t start = s.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return next_code_point(s, start);
}

// Counts code points, not bytes: "す。" is six bytes and gives 2. The call in the loop body advances
// `i`, while the loop header only counts.
std::size_t characters(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next_code_point(s, i);
  return n;
}

TEST(TextFit, JapaneseLinesNeverStartWithClosingMarksNorEndWithOpeningOnes) {
  const char* const texts[] = {
      "ある日、とつぜん現れたゴブリンの大群…地球の平和を取り戻すため、ゴブリンをタップして退治してください！",
      "この数字は、のこりのゴブリンの数です。ゴブリンを退治すると、どんどん減っていきます。",
      "（神の力は、死を与えることもあれば）「ちょっと」待ってください。シャッフルしてジャンプ！ピョーンと跳んだ。",
      "ゴブリンは弱いので、ワンタップで倒れます。ほかのプレイヤーが退治しても減っていきます。"};
  const TextMetrics& m = estimated_text_metrics();
  for (const char* text : texts) {
    // From 5 to 24 ems at 20 px, so 100 to 480 px. Sweeping the widths moves every break through
    // the text, so the marks come up at many different line ends.
    for (int width = 5; width <= 24; ++width) {
      SCOPED_TRACE(std::string(text) + " at " + std::to_string(width) + " ems");
      const FittedText f = fit_text(m, text, 20, static_cast<float>(width * 20), TextRole::Body);
      for (std::size_t i = 0; i < f.lines.size(); ++i) {
        // An assertion that stops the test, because `first_of` and `last_of` below cannot take an
        // empty line.
        ASSERT_FALSE(f.lines[i].empty());
        // Measuring at 20 px is right because Body text wraps without shrinking. The half pixel
        // allows for rounding in the summed widths.
        EXPECT_LE(m.line_width(f.lines[i], 20), static_cast<float>(width * 20) + 0.5f) << f.lines[i];
        // The first line starts where the text does, so no break put its first character there.
        // The last line is left out of the end rule below for the same reason.
        if (i > 0) {
          EXPECT_FALSE(is_line_start_forbidden(first_of(f.lines[i]))) << f.lines[i];
        }
        if (i + 1 < f.lines.size()) {
          EXPECT_FALSE(is_line_end_forbidden(last_of(f.lines[i]))) << f.lines[i];
        }
      }
    }
  }
}

TEST(TextFit, ALatinTextBreaksAtSpacesAndAParagraphKeepsNoTinyLastLine) {
  const TextMetrics& m = estimated_text_metrics();
  const FittedText english = fit_text(m, "This number is the number of goblins you have defeated so far.", 20, 200.0f,
                                      TextRole::Body);
  // The space at a break belongs to neither line. If it stayed, it would shift the line's start or
  // add to its width.
  for (const std::string& line : english.lines) {
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
  }
  // 18 characters fit in 200 px at 20 px, so Latin letters are measured narrower than a full em.
  EXPECT_EQ(english.lines.front(), "This number is the");
  // 21 characters at 19 a line would leave "す。" alone below.
  const FittedText japanese = fit_text(m, "リアルタイムで更新されるのでお楽しみにします。", 20, 19 * 20.0f, TextRole::Body);
  // Stops here on any other count, since the next check is about the second of two lines.
  ASSERT_EQ(japanese.lines.size(), 2U);
  EXPECT_GT(characters(japanese.lines.back()), 2U) << japanese.lines.back();
}

TEST(TextFit, EachRoleFitsItsOwnWayAndNeverBelowTheReadableFloor) {
  const TextMetrics& m = estimated_text_metrics();
  const std::string sentence = "この数字は、あなたがこれまでに退治したゴブリンの数です。";  // 28 ems
  struct Case {
    TextRole role;
    int size;
    // Written as 28 ems x size x fraction, so the fraction is the scale at which the sentence
    // would just fit on one line. Label 21 at 0.8 gives 16.8, drawn at 16; Label 16 at 0.7 gives
    // 11.2, under 12, so it wraps at 16 instead.
    float width;
    int drawn;
    std::size_t lines;
  } cases[] = {
      {TextRole::Body, 21, 28 * 21 * 0.8f, 21, 2},            // wraps, never shrinks
      {TextRole::Label, 21, 28 * 21 * 0.8f, 16, 1},           // shrinks to fit its line
      {TextRole::Label, 16, 28 * 16 * 0.8f, 12, 1},           // down to the floor
      {TextRole::Label, 16, 28 * 16 * 0.7f, 16, 2},           // not below 12 px: wraps at its size
      {TextRole::ListName, 30, 28 * 30 * 0.5f, 30, 2},        // past two thirds: wraps at its size
      {TextRole::Label, 10, 28 * 10 * 0.5f, 10, 2},           // already below the floor: not shrunk more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " px in " + std::to_string(c.width));
    const FittedText f = fit_text(m, sentence, c.size, c.width, c.role);
    EXPECT_EQ(f.pixel_size, c.drawn);
    EXPECT_EQ(f.lines.size(), c.lines);
  }
}

// The path and the role matter most here: they decide which texts settle on a common size. No
// screen position is set, as the checks look only at sizes and contents.
DrawItem list_text(std::string path, std::string content, TextRole role, float width, int size = 24) {
  DrawItem t;
  t.kind = DrawItem::Kind::Text;
  t.path = std::move(path);
  t.content = std::move(content);
  t.color = {0.0f, 0.0f, 0.0f, 1.0f};
  t.shape.size = {width, 30.0f};
  t.shape.font_size = size;
  t.shape.text_role = role;
  return t;
}

TEST(TextFit, TheTextsOfAListShareOneSizeAndATooLongNameIsCut) {
  DrawList frame;
  frame.items = {list_text("Canvas/PanelCountry/Scroll/Row/TextName", "Japan", TextRole::ListName, 200.0f),
                 list_text("Canvas/PanelCountry/Scroll/Row/TextName", "United Kingdom", TextRole::ListName, 200.0f),
                 list_text("Canvas/PanelCountry/Scroll/Row/TextPoint", "999999999 匹", TextRole::ListNumber, 150.0f),
                 list_text("Canvas/PanelCountry/Scroll/Row/TextPoint", "7 匹", TextRole::ListNumber, 150.0f),
                 list_text("Canvas/PanelCountry/TextCountryName", "ゴブリンハンターゴブリンハンター", TextRole::ListName, 200.0f),
                 list_text("Canvas/PanelPrefecture/Row/TextPoint", "7 匹", TextRole::ListNumber, 150.0f),
                 list_text("Canvas/Other/Title", "A title too long for its box", TextRole::Label, 150.0f)};
  // Works on the frame in place: it rewrites font sizes and, for a name that is too long, the
  // content. All items start at 24 px.
  settle_text_sizes(frame, estimated_text_metrics());
  const auto& i = frame.items;
  EXPECT_EQ(i[0].shape.font_size, i[1].shape.font_size) << "one size for the panel's names";
  // Item 4 sits outside the scroll list but under the same PanelCountry and with the same role, so
  // it shares the names' size.
  EXPECT_EQ(i[0].shape.font_size, i[4].shape.font_size);
  // "7 匹" would fit at 24 px by itself, yet it takes the smaller size its long neighbour needs.
  EXPECT_EQ(i[2].shape.font_size, i[3].shape.font_size) << "one size for the panel's numbers";
  EXPECT_LT(i[2].shape.font_size, 24) << "the longest number shrank to fit";
  EXPECT_EQ(i[5].shape.font_size, 24) << "another panel keeps its own size";
  EXPECT_GE(i[4].shape.font_size, kSmallestReadableText);
  // Sixteen full-width characters at 24 px take 384 px. Fitting them into 200 px would mean about
  // half size, past the two thirds a list name may shrink, so the end is cut instead.
  EXPECT_TRUE(i[4].content.ends_with("…")) << i[4].content;
  // Measured at the settled size with the ellipsis included, so the cut has to leave room for it.
  EXPECT_LE(estimated_text_metrics().line_width(i[4].content, i[4].shape.font_size), 200.0f);
  EXPECT_EQ(i[1].content, "United Kingdom") << "a name that fits is kept whole";
  EXPECT_GE(i[6].shape.font_size, kSmallestReadableText);
}

}  // namespace
}  // namespace poromina::engine
