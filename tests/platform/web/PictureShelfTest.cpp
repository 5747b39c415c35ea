// The page's pictures by name: sizes and slices, animation frames, names
// that could leave the picture folder, and run-time pictures handed to the
// page once and let go when they are gone.

#include <gtest/gtest.h>

#include <memory>

#include "tests/platform/web/PageFake.h"

namespace poromina {
namespace {

using drivers::PictureShelf;
using testing_web::PageFake;

TEST(PictureShelfTest, NamedPicturesCarryTheirSizeAndSlice) {
  PageFake fake;
  fake.files = {{"panel", {64, 48}}, {"button", {20, 10}}};
  std::vector<std::string> log;
  PictureShelf shelf(fake.page(), "panel 12\nbroken\nbutton 0\n", [&log](std::string_view l) { log.emplace_back(l); });
  const auto* panel = shelf.picture("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->width, 64);
  EXPECT_EQ(panel->height, 48);
  EXPECT_EQ(panel->slice, 12);
  ASSERT_NE(shelf.picture("button"), nullptr);
  EXPECT_EQ(shelf.picture("button")->slice, 0);
  // A missing picture is asked for and logged once, however often it is drawn.
  EXPECT_EQ(shelf.picture("nothing"), nullptr);
  EXPECT_EQ(shelf.picture("nothing"), nullptr);
  EXPECT_EQ(std::count(fake.asked.begin(), fake.asked.end(), "nothing"), 1);
  EXPECT_EQ(log.size(), 1U);
}

TEST(PictureShelfTest, NamesThatAreNotPlainAreNeverAskedFor) {
  PageFake fake;
  PictureShelf shelf(fake.page(), "", {});
  for (const char* name : {"../secret", "a/b", "", "x.png", "a b"}) EXPECT_EQ(shelf.picture(name), nullptr) << name;
  EXPECT_TRUE(fake.asked.empty());
}

struct FrameCase {
  float progress;
  bool loops;
  const char* expected;
};

class PictureShelfFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PictureShelfFrameTest, TheClipsFrameAtItsProgress) {
  PageFake fake;
  fake.files = {{"goblin", {10, 10}}, {"goblin_walk_0", {11, 10}}, {"goblin_walk_1", {12, 10}},
                {"goblin_walk_2", {13, 10}}, {"goblin_walk_3", {14, 10}}};
  PictureShelf shelf(fake.page(), "", {});
  const FrameCase& c = GetParam();
  const auto* frame = shelf.frame("goblin", "Goblin_Walk", c.progress, c.loops);
  const auto* expected = shelf.picture(c.expected);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->id, expected->id);
}

INSTANTIATE_TEST_SUITE_P(Frames, PictureShelfFrameTest,
                         ::testing::Values(FrameCase{0.0f, true, "goblin_walk_0"},
                                           FrameCase{0.3f, true, "goblin_walk_1"},
                                           FrameCase{0.99f, true, "goblin_walk_3"},
                                           FrameCase{1.25f, true, "goblin_walk_1"},   // second lap
                                           FrameCase{1.25f, false, "goblin_walk_3"},  // stays on its last frame
                                           FrameCase{-1.0f, true, "goblin_walk_0"}));

TEST(PictureShelfTest, AClipWithoutFramesShowsThePicture) {
  PageFake fake;
  fake.files = {{"goblin", {10, 10}}};
  PictureShelf shelf(fake.page(), "", {});
  EXPECT_EQ(shelf.frame("goblin", "Goblin_Cheer", 0.5f, true), shelf.picture("goblin"));
}

TEST(PictureShelfTest, RunTimePicturesGoToThePageOnceAndAreLetGoWhenGone) {
  PageFake fake;
  std::vector<int> released;
  {
    PictureShelf shelf(fake.page(), "", {});
    auto advert = std::make_shared<engine::Picture>(engine::Picture{2, 2, std::vector<std::uint8_t>(16, 255)});
    const auto* first = shelf.runtime(advert);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 2);
    EXPECT_EQ(shelf.runtime(advert), first);
    EXPECT_EQ(fake.uploads, 1);
    shelf.end_frame();
    EXPECT_TRUE(fake.released.empty());
    const int id = first->id;
    advert.reset();
    shelf.end_frame();
    EXPECT_EQ(fake.released, std::vector<int>{id});
    // Too few pixels for its size: nothing goes to the page.
    auto short_one = std::make_shared<engine::Picture>(engine::Picture{4, 4, std::vector<std::uint8_t>(16, 0)});
    EXPECT_EQ(shelf.runtime(short_one), nullptr);
    EXPECT_EQ(fake.uploads, 1);
    // The shelf going lets the page's copies go.
    auto kept = std::make_shared<engine::Picture>(engine::Picture{1, 1, std::vector<std::uint8_t>(4, 9)});
    ASSERT_NE(shelf.runtime(kept), nullptr);
  }
  EXPECT_EQ(fake.released.size(), 2U);
}

}  // namespace
}  // namespace poromina
