// The window backend on SDL's dummy video driver: what a frame's draw list
// puts on the screen, captures, fingers, app events and silent sound.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drivers/sdl/SdlAudio.h"
#include "platform/drivers/sdl/RendererChoice.h"
#include "platform/drivers/sdl/SdlBackend.h"
#include "platform/drivers/sdl/SpriteBook.h"
#include "platform/engine/Engine.h"
#include "tests/support/TempFolder.h"

namespace poromina {
namespace {

namespace fs = std::filesystem;
using drivers::SdlBackend;
using engine::DrawItem;
using engine::DrawList;

// Draws frames without a real display and judges them by reading pixels back. The fixture opens a
// 200 x 400 window with the software renderer and gives it one picture, red on the left and blue
// on the right, so the colour at a point tells which half landed there. Drawing tests fill a
// DrawList, present it and probe points near the expected edges; others push SDL events and let
// the backend or an attached engine pick them up. SDL's drivers are chosen through environment
// variables, which hold for the whole process, so tests set or unset them before they open a
// window or sound.
struct Rgba {
  int r = 0;
  int g = 0;
  int b = 0;
  int a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A picture whose left half is red and right half blue, 16 x 8.
void write_halves(const fs::path& file) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ABGR8888);
  SDL_Rect left{0, 0, 8, 8};
  SDL_Rect right{8, 0, 8, 8};
  // SDL_MapRGBA packs the colour for the surface's own format, so the halves come out red and blue
  // whatever the byte order.
  SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
  SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 0, 255, 255));
  IMG_SavePNG(s, file.string().c_str());
  SDL_FreeSurface(s);
}

class SdlBackendTest : public ::testing::Test {
 protected:
  static constexpr int kW = 200;
  static constexpr int kH = 400;

  void SetUp() override {
    // Has to come before create(), since SDL reads the variable when its video part starts. The
    // final 1 overwrites a value left by the shell or by an earlier test.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A failed assertion in SetUp() makes gtest skip the test body, so the tests can use the
    // folder and the backend without checking them again.
    ASSERT_FALSE(folder.path().empty());
    fs::create_directories(folder.path() / "sprites");
    fs::create_directories(folder.path() / "sound");
    drivers::SdlOptions options;
    options.window = {kW, kH};
    options.software_renderer = true;
    options.assets = folder.path();
    std::string error;
    backend = SdlBackend::create(options, [this](std::string_view line) { log.emplace_back(line); }, &error);
    ASSERT_TRUE(backend) << error;
    // Written after the backend was created, so the picture has to be loaded when a frame first
    // names it and not at the start.
    write_halves(folder.path() / "sprites" / "halves.png");
  }

  // Pixel at x, y with y counted from the bottom, as the engine counts.
  Rgba pixel(int x, int y) {
    std::vector<std::uint8_t> rgba;
    int w = 0;
    int h = 0;
    EXPECT_TRUE(backend->read_pixels(rgba, w, h));
    // The pixels come top row first with four bytes each, so y is turned over. In the 200 x 400
    // window, pixel 5, 5 is row 394, and its bytes start at (394 * 200 + 5) * 4 = 315220.
    const std::size_t i = (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4U;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }

  // The rows of a screen rectangle as one string of on/off marks: what a text looks like.
  std::string ink(int x0, int y0, int x1, int y1) {
    // Only the red channel is looked at, which suits white text on black. Rows go from the bottom
    // up without separators, and x1 and y1 are excluded, so two results can be compared only if
    // they cover the same rectangle.
    std::vector<std::uint8_t> rgba;
    int w = 0;
    int h = 0;
    backend->read_pixels(rgba, w, h);
    std::string marks;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::size_t i = (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4U;
        marks += rgba[i] > 128 ? '#' : '.';
      }
    }
    return marks;
  }

  static engine::CameraView camera(engine::ScreenRect viewport, engine::Color colour, float depth, bool main) {
    engine::CameraView c;
    c.viewport = viewport;
    c.background = colour;
    c.depth = depth;
    c.main = main;
    return c;
  }

  // The position is the picture's centre. At scale 1 the 16 x 8 picture placed at 50, 100 covers x
  // 42 to 58 and y 96 to 104.
  static DrawItem sprite(engine::Vec2 at, engine::Vec2 scale, int order, engine::Color colour = {}) {
    DrawItem item{DrawItem::Kind::Sprite, "Sprite", "halves", at, order, colour};
    item.shape.scale = scale;
    item.shape.pixels_per_unit = 128.0f;  // one picture pixel, one screen pixel
    return item;
  }

  // Members are destroyed in reverse order: the backend goes first, while the log its sink writes
  // to and the folder it reads from still exist.
  testing::TempFolder folder{"sdl-backend"};
  std::vector<std::string> log;
  std::unique_ptr<SdlBackend> backend;
};

TEST_F(SdlBackendTest, CamerasClearTheirViewportsAndTheWorldStaysInsideTheMainOne) {
  DrawList frame;
  // Drawn deepest first whatever their order in the list.
  frame.cameras.push_back(camera({0, 100, kW, 200}, {0, 1, 0, 1}, -1.0f, true));
  // Second in the list but with the lower depth, so it is cleared first, and the main camera's
  // green then covers y 100 to 300 of its yellow.
  frame.cameras.push_back(camera({0, 0, kW, kH}, {1, 1, 0, 1}, -99.0f, false));
  // A sprite larger than the world's viewport, at its top edge.
  DrawItem big = sprite({100, 300}, {20, 20}, 0);
  // At scale 20 the picture is 320 x 160 and spans y 220 to 380, past the world's top edge at 300.
  // Point 5, 295 is in its red left half, and 5, 150 lies below it.
  frame.items.push_back(big);
  backend->present(frame);
  EXPECT_EQ(pixel(5, 5), (Rgba{255, 255, 0, 255})) << "lower bar";
  EXPECT_EQ(pixel(5, 395), (Rgba{255, 255, 0, 255})) << "upper bar, where the sprite would reach";
  EXPECT_EQ(pixel(5, 150), (Rgba{0, 255, 0, 255})) << "the world's clear colour";
  EXPECT_EQ(pixel(5, 295), (Rgba{255, 0, 0, 255})) << "the sprite inside the world";
}

TEST_F(SdlBackendTest, SpritesMirrorScaleAndFade) {
  DrawList frame;
  frame.cameras.push_back(camera({0, 0, kW, kH}, {0, 0, 0, 1}, -1.0f, true));
  frame.items.push_back(sprite({50, 100}, {1, 1}, 0));
  // Covers x 142 to 158. The colours at 145 and 155 are swapped compared with the unmirrored
  // sprite, while the place and size stay as they would be.
  frame.items.push_back(sprite({150, 100}, {-1, 1}, 0));
  frame.items.push_back(sprite({100, 300}, {2, 2}, 0, {1, 1, 1, 0.0f}));  // faded out: not drawn
  backend->present(frame);
  EXPECT_EQ(pixel(45, 100), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(55, 100), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pixel(145, 100), (Rgba{0, 0, 255, 255})) << "a negative x scale mirrors";
  EXPECT_EQ(pixel(155, 100), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(100, 300), (Rgba{0, 0, 0, 255}));
  // Scaled by 4 about its centre: 64 x 32 pixels.
  frame.items = {sprite({100, 200}, {4, 4}, 0)};
  backend->present(frame);
  // The edges are at x 68 and 132 and at y 184 and 216, so 69 and 130 are just inside and 183 is
  // just below. A wrong scale or an off-centre origin would show at one of them.
  EXPECT_EQ(pixel(69, 200), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(130, 200), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pixel(100, 183), (Rgba{0, 0, 0, 255}));
}

TEST_F(SdlBackendTest, UiPicturesFillTheirRectanglesAndOpenListsLieOnTop) {
  // There is no camera in this list: UI pictures are drawn without one, and what they leave free
  // reads as black.
  DrawList frame;
  DrawItem meter{DrawItem::Kind::Image, "Meter", "halves", {100, 200}, 0, {}};
  meter.shape.size = {100, 20};
  // The meter spans x 50 to 150, so half filled it ends at 100. Point 60 is in the filled part and
  // 140 beyond it.
  meter.shape.fill_amount = 0.5f;  // only the left (red) half, over the left half
  frame.items.push_back(meter);
  DrawItem list{DrawItem::Kind::Image, "List", "halves", {100, 100}, 0, {0, 1, 0, 1}};
  list.shape.size = {40, 40};
  // Both pictures share a place and an order, and the list comes first, so without this flag the
  // later one would be drawn over it.
  list.shape.overlay = true;
  DrawItem later{DrawItem::Kind::Image, "Later", "halves", {100, 100}, 0, {}};
  later.shape.size = {40, 40};
  frame.items.push_back(list);
  frame.items.push_back(later);
  backend->present(frame);
  EXPECT_EQ(pixel(60, 200), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(140, 200), (Rgba{0, 0, 0, 255})) << "past the filled part";
  // Black cannot be the empty background here, because the later picture covers this point too and
  // would show red.
  EXPECT_EQ(pixel(90, 100), (Rgba{0, 0, 0, 255})) << "the open list (tinted green: red becomes black) is on top";
}

TEST_F(SdlBackendTest, JapaneseTextIsDrawnWithItsOwnGlyphs) {
  auto draw = [this](const std::string& text) {
    DrawList frame;
    DrawItem item{DrawItem::Kind::Text, "Text", text, {100, 200}, 0, {1, 1, 1, 1}};
    item.shape.size = {180, 60};
    item.shape.font_size = 40;
    frame.items.push_back(item);
    backend->present(frame);
    // A 60 x 60 square around the text's centre, the same for each character, so the marks can be
    // compared directly.
    return ink(70, 170, 130, 230);
  };
  const std::string god = draw("神");
  const std::string demon = draw("鬼");
  const std::string kana = draw("あ");
  for (const std::string* glyph : {&god, &demon, &kana}) {
    // More than 60 of the 3600 marks must be set. This rules out blank results, which the
    // comparisons below could not tell from a missing text.
    EXPECT_GT(std::count(glyph->begin(), glyph->end(), '#'), 60) << "ink on the screen";
  }
  // A font without these characters draws the same empty box for each.
  EXPECT_NE(god, demon);
  EXPECT_NE(god, kana);
  EXPECT_NE(demon, kana);
}

TEST_F(SdlBackendTest, ACaptureIsTheFrameAsDrawnWrittenAtTheNextPresent) {
  const fs::path file = folder.path() / "shot.png";
  const auto written = std::make_shared<engine::CaptureOperation>();
  // This only files the request: until a present there is neither a file nor a finished operation.
  // The test keeps its share of the operation to ask about the result afterwards.
  backend->capture_screen(file.string(), written);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(written->is_done());
  DrawList frame;
  frame.cameras.push_back(camera({0, 0, kW, kH}, {0, 0, 1, 1}, -1.0f, true));
  backend->present(frame);
  ASSERT_TRUE(fs::exists(file));
  ASSERT_TRUE(written->is_done()) << "done with the file written";
  EXPECT_TRUE(written->ok());
  SDL_Surface* shot = IMG_Load(file.string().c_str());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->w, kW);
  EXPECT_EQ(shot->h, kH);
  SDL_FreeSurface(shot);
  const auto refused = std::make_shared<engine::CaptureOperation>();
  // The parent folder does not exist, so the write fails. The failure has to reach both the log
  // and the operation, or code waiting on the capture would never end.
  backend->capture_screen((folder.path() / "no-such-folder" / "x.png").string(), refused);
  backend->present(frame);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("cannot write the screen capture"), std::string::npos) << log.back();
  ASSERT_TRUE(refused->is_done()) << "a capture that cannot be written still ends";
  EXPECT_FALSE(refused->ok());
  EXPECT_NE(refused->error().find("cannot write the screen capture"), std::string::npos);
}

// A frame that would look as the last one did costs nothing: it is neither
// drawn nor shown again, unless the window lost its picture or a capture waits.
TEST_F(SdlBackendTest, AFrameThatLooksAsTheLastIsNotDrawnAgain) {
  engine::VirtualClock clock;
  // The engine is never stepped here; it is needed for its input object, which poll_input() takes.
  engine::Engine engine({}, *backend, clock);
  backend->attach(engine);
  DrawList frame;
  frame.cameras.push_back(camera({0, 0, kW, kH}, {0, 0, 1, 1}, -1.0f, true));
  frame.items.push_back(sprite({50, 100}, {1, 1}, 0));
  // Counts the frames really drawn, whereas presented counts each call of present(), skipped or
  // not.
  const auto painted = [this] { return backend->paint_stats().painted; };
  backend->present(frame);
  backend->present(frame);
  EXPECT_EQ(painted(), 1u);
  EXPECT_EQ(pixel(45, 100), (Rgba{255, 0, 0, 255})) << "the window keeps the picture it has";

  // The sprite moves from x 42 to 58 over to x 52 to 68, so 45 falls back to the blue background
  // and 55 is now in the red half.
  frame.items[0].screen_position = {60, 100};
  backend->present(frame);
  EXPECT_EQ(painted(), 2u) << "the sprite moved";
  EXPECT_EQ(pixel(55, 100), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(45, 100), (Rgba{0, 0, 255, 255})) << "where it was is cleared";

  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&exposed);
  // The exposed event sits in SDL's queue until it is polled; without this call the next present
  // would see an unchanged frame and skip it.
  backend->poll_input(engine.input());
  backend->present(frame);
  EXPECT_EQ(painted(), 3u) << "the window was uncovered";

  const fs::path file = folder.path() / "still.png";
  // The frame has not changed, so only the waiting capture makes it paint; if it were skipped, no
  // file would be written.
  backend->capture_screen(file.string(), std::make_shared<engine::CaptureOperation>());
  backend->present(frame);
  EXPECT_EQ(painted(), 4u);
  EXPECT_TRUE(fs::exists(file));
  // Five presents against four paints: the difference is the second one, which repeated the first
  // frame.
  EXPECT_EQ(backend->paint_stats().presented, 5u);
}

// A picture drawn steadily long enough comes from the layer under the frame;
// what then changes over it or inside it still shows.
TEST_F(SdlBackendTest, TheSteadyBottomOfTheFrameStillShowsWhatChanges) {
  DrawList frame;
  frame.cameras.push_back(camera({0, 0, kW, kH}, {0, 1, 0, 1}, -1.0f, true));
  frame.items.push_back(sprite({100, 200}, {4, 4}, 0));
  frame.items.push_back(sprite({100, 50}, {1, 1}, 1));
  for (int i = 0; i < 40; ++i) {
    // The small sprite moves by one pixel per frame, from 50 to 89, so no frame equals the one
    // before and each is drawn, while the camera and the large sprite stay the same.
    frame.items[1].screen_position.x = static_cast<float>(50 + i);
    backend->present(frame);
  }
  EXPECT_EQ(pixel(80, 200), (Rgba{255, 0, 0, 255}));
  // The small sprite ends at 89 and covers x 81 to 97, with its red half up to 89. Point 60, which
  // it passed earlier, has to be background again.
  EXPECT_EQ(pixel(85, 50), (Rgba{255, 0, 0, 255})) << "the moving sprite, drawn over the layer";
  EXPECT_EQ(pixel(60, 50), (Rgba{0, 255, 0, 255}));
  // Moves the large sprite from x 68 to 132 over to x 108 to 172. A layer kept from before would
  // still show red at 80.
  frame.items[0].screen_position.x = 140;
  backend->present(frame);
  EXPECT_EQ(pixel(80, 200), (Rgba{0, 255, 0, 255})) << "the layer follows a change inside it";
  EXPECT_EQ(pixel(120, 200), (Rgba{255, 0, 0, 255}));
}

// The name decides, and the word Mesa alone is not enough: the Intel row carries it and counts as
// hardware. An empty name is not taken for a software renderer either.
TEST(RendererChoice, AGlDrawnByTheProcessorIsNoAcceleratedRenderer) {
  const struct {
    const char* name;
    bool software;
  } cases[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
               {"softpipe", true},
               {"Mesa DRI Intel(R) UHD Graphics 620 (KBL GT2)", false},
               {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(drivers::is_software_gl(c.name), c.software) << c.name;
}

TEST_F(SdlBackendTest, FingersAndTheMouseBecomeTouchesAndWindowEventsPauseAndQuit) {
  engine::VirtualClock clock;
  engine::Engine engine({}, *backend, clock);
  backend->attach(engine);
  struct Pauses : engine::Component {
    std::vector<bool>* seen = nullptr;
    void on_application_pause(bool paused) override { seen->push_back(paused); }
  };
  std::vector<bool> pauses;
  // The component writes through a pointer, so the test can read the calls in order without
  // looking the component up again.
  engine.create_object("Listener").add_component<Pauses>().seen = &pauses;
  engine.step();

  SDL_Event down{};
  down.type = SDL_FINGERDOWN;
  // SDL's finger ids can be any number; the engine is expected to see small ones, with 0 kept for
  // the mouse.
  down.tfinger.fingerId = 987654321;
  // Finger positions are fractions of the window, from the top left: 0.25 * 200 gives x 50, and
  // 0.75 from the top leaves 0.25 * 400 = 100 from the bottom.
  down.tfinger.x = 0.25f;
  down.tfinger.y = 0.75f;  // from the top
  SDL_PushEvent(&down);
  SDL_Event mouse{};
  mouse.type = SDL_MOUSEBUTTONDOWN;
  mouse.button.button = SDL_BUTTON_LEFT;
  mouse.button.x = 10;
  // The mouse reports window pixels, not fractions, also from the top, so 20 becomes 400 - 20 =
  // 380.
  mouse.button.y = 20;
  SDL_PushEvent(&mouse);
  engine.step();
  ASSERT_EQ(engine.input().touches().size(), 2u);
  const engine::Touch* finger = engine.input().touch_of(1);
  ASSERT_NE(finger, nullptr) << "the first finger is 1; the mouse is 0";
  EXPECT_FLOAT_EQ(finger->position.x, 50.0f);
  EXPECT_FLOAT_EQ(finger->position.y, 100.0f);
  const engine::Touch* pointer = engine.input().touch_of(0);
  ASSERT_NE(pointer, nullptr);
  EXPECT_FLOAT_EQ(pointer->position.y, static_cast<float>(kH - 20));

  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&lost);
  // SDL_PushEvent copies the event, so the same variable can be changed and pushed a second time.
  lost.window.event = SDL_WINDOWEVENT_MINIMIZED;
  SDL_PushEvent(&lost);
  // Both events are handled in this one step; they mean the same state, so the component must hear
  // true once.
  engine.step();
  SDL_Event back{};
  back.type = SDL_WINDOWEVENT;
  back.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&back);
  engine.step();
  EXPECT_EQ(pauses, (std::vector<bool>{true, false})) << "one pause however many events say so";

  EXPECT_FALSE(backend->quit_requested());
  SDL_Event close{};
  close.type = SDL_QUIT;
  SDL_PushEvent(&close);
  engine.step();
  EXPECT_TRUE(backend->quit_requested());
  engine.quit();
}

TEST(SdlAudioTest, WithoutAnAudioDeviceTheGameIsSilentAndSaysSoOnce) {
  // A driver name SDL does not know makes opening the device fail, whatever sound hardware the
  // machine has.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::vector<std::string> log;
  {
    drivers::SdlAudio audio("/nonexistent", [&log](std::string_view line) { log.emplace_back(line); });
    EXPECT_TRUE(audio.silent());
    // Playing, changing the volume and stopping must all be accepted without a device, and none of
    // them may add a line to the log.
    audio.play({"SmashSoundObject", "smash", 1.0f, true, false});
    audio.play({"GameSceneObject", "bgm1", 0.5f, false, true});
    audio.set_volume("GameSceneObject", 0.2f);
    audio.stop("GameSceneObject");
  }
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("no audio device"), std::string::npos) << log[0];
  // Now a device opens, so the missing folder matters: the clip cannot be found, and the second
  // play of it must not report it again.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  log.clear();
  {
    drivers::SdlAudio audio("/nonexistent", [&log](std::string_view line) { log.emplace_back(line); });
    EXPECT_FALSE(audio.silent());
    audio.play({"SmashSoundObject", "smash", 1.0f, true, false});
    audio.play({"SmashSoundObject", "smash", 1.0f, true, false});
  }
  EXPECT_EQ(log.size(), 1u) << "a missing clip is named once";
}

TEST(SdlBackendStart, WithoutADisplayThereIsNoWindowAndTheReasonSaysSo) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // The dummy driver set by earlier tests would still provide a window, so it has to go along with
  // the two display variables.
  unsetenv("SDL_VIDEODRIVER");
  std::string error;
  EXPECT_EQ(SdlBackend::create({}, nullptr, &error), nullptr);
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
}

// The names the scenes and templates draw and play; a picture or sound
// renamed on one side only would leave a hole in the game.
TEST(GameAssets, EveryPictureAndSoundTheScenesNameIsThere) {
  // Set again here because the test above removes it for the whole process.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<std::string> log;
  auto sink = [&log](std::string_view line) { log.emplace_back(line); };
  drivers::SdlOptions options;
  options.window = {100, 100};
  options.software_renderer = true;
  std::string error;
  auto backend = SdlBackend::create(options, sink, &error);
  ASSERT_TRUE(backend) << error;
  // Reads the game's real asset folder, unlike the fixture tests with their temporary one.
  auto book_owner = std::make_unique<drivers::SpriteBook>(drivers::asset_folder() / "sprites", sink);
  drivers::SpriteBook& book = *book_owner;
  for (const char* name :
       {"button", "panel", "inputfield", "dropdown", "dropdown_list", "dropdown_chosen", "loading", "title_back",
        "map", "god_back", "goblin", "thunder", "panel_population", "frame", "gauge_back", "meter_blue", "meter_red",
        "share", "share_ios", "share_android", "chat_back", "chat_log", "chat_panel", "panel_ranking",
        "tutorial_panel", "tutorial_arrow", "crown1", "crown2", "crown3", "icon_ranking", "icon_country",
        "icon_prefecture", "icon_chat", "god_button"}) {
    EXPECT_NE(book.picture(name), nullptr) << name;
  }
  struct Clip {
    const char* name;
    bool loops;
    int frames;
  } clips[] = {{"Goblin_idle", true, 6}, {"Goblin_walk", true, 4}, {"Goblin_down", false, 4}};
  for (const Clip& c : clips) {
    // frame() takes a time within the clip; 0 and 0.99 must give different pictures, or the clip
    // would stand still.
    const drivers::SpritePicture* first = book.frame("goblin", c.name, 0.0f, c.loops);
    const drivers::SpritePicture* last = book.frame("goblin", c.name, 0.99f, c.loops);
    EXPECT_NE(first, book.picture("goblin")) << c.name << " has frames of its own";
    EXPECT_NE(first, last) << c.name;
    // Long past the end, at 5.0, a clip that does not loop must give the very picture it had at
    // 0.99, so the pointers are compared.
    EXPECT_EQ(book.frame("goblin", c.name, 5.0f, false), book.frame("goblin", c.name, 0.99f, false))
        << c.name << ": a clip that does not loop holds its last frame";
  }
  drivers::SdlAudio audio(drivers::asset_folder(), sink);
  for (const char* clip : {"decision1", "decision2", "menu_out", "smash", "god", "thunder_hit", "goblin_cry_1",
                           "goblin_cry_2", "goblin_cry_3", "goblin_cry_4", "goblin_cry_5"}) {
    // Volume 0 keeps the run quiet. play() is not asked for a result; a missing clip shows up as a
    // log line.
    audio.play({"Sound", clip, 0.0f, true, false});
  }
  for (const char* tune : {"bgm1", "bgm2"}) audio.play({"Music", tune, 0.0f, false, true});
  // The backend, the sprite book and the audio share one sink, so an empty log covers them all.
  // The message with front() is evaluated only on failure, when there is a line to show.
  EXPECT_TRUE(log.empty()) << log.front();
  book_owner.reset();
}

}  // namespace
}  // namespace poromina
