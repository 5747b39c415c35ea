// The game scene controller's side of the social panels: the ranking
// openers, the chat switch and received lines, the share and the links out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <thread>

#include "app/SceneParts.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/LayoutCheck.h"
#include "platform/engine/ui/ScrollView.h"
#include "platform/engine/ui/Text.h"
#include "platform/http/HttpClient.h"
#include "platform/image/ImageCodec.h"
#include "social/ChatScript.h"
#include "tests/platform/http/TestServer.h"
#include "tests/social/SocialRig.h"

namespace poromina {
namespace {

// Presses the game scene's buttons on a headless engine and checks what comes of it: panels,
// sounds, chat rows, shares, opened links and log lines. A test calls a handler on game_scene,
// lets step() run frames at 60 to the second of game time, then reads the captured trace events,
// the backend's records or the scene's objects. Some effects show at once and others come from
// tasks that need frames, which is why many checks wait for a step. The flags is_panel and is_chat
// carry over from one press to the next, so the order of presses matters. HouseAdvert adds a
// loopback web server, whose answers need real time as well as frames.
class SceneSocial : public testing::SocialRig {
 protected:
  // Every test gets the chat panel, which chat_content and the chat handlers reach through
  // game_scene. The config is passed on so that a derived fixture can pick another language.
  explicit SceneSocial(engine::EngineConfig config = {}) : SocialRig(config) { add_chat(); }

  // Counts spawn events with exactly this name since the captured trace was last cleared. Objects
  // destroyed in the meantime still count.
  std::size_t spawned(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& e : events("spawn")) n += e["name"] == name ? 1U : 0U;
    return n;
  }
  std::vector<std::string> log_texts() const {
    std::vector<std::string> out;
    for (const auto& e : events("log")) out.push_back(e["text"]);
    return out;
  }
  // The received lines are the children of this object, oldest first. The pointers are followed
  // unchecked, so the chat panel must be there.
  engine::GameObject& chat_content() const {
    return *game_scene->panel_chat->game_object().get_component<ChatScript>()->scroll_content;
  }
};

TEST_F(SceneSocial, RankingButtonsOpenOnePanelAndRefuseWhileOneIsOpen) {
  struct Opener {
    std::function<void(GameSceneScript&)> press;
    const char* name;
  };
  const std::vector<Opener> openers = {{[](GameSceneScript& s) { s.on_ranking(); }, "PanelRanking"},
                                       {[](GameSceneScript& s) { s.on_prefecture(); }, "PanelPrefecture"},
                                       {[](GameSceneScript& s) { s.on_country(); }, "PanelCountry"}};
  for (const Opener& opener : openers) {
    const char* name = opener.name;
    SCOPED_TRACE(name);
    // The counts below are for this opener alone, so the events of the one before it have to go.
    engine.trace().clear_captured();
    opener.press(*game_scene);
    opener.press(*game_scene);  // refused: a panel is open
    game_scene->on_chat();    // refused as well
    step();
    // Three presses, one sound: the refused ones are silent. Switching chat on plays this same
    // sound, so a count of 1 also shows that on_chat was refused.
    EXPECT_EQ(sounds("DecisionSound1Object"), 1U);
    EXPECT_EQ(spawned(name), 1U);
    ASSERT_NE(engine.find(std::string("Canvas/") + name), nullptr);
    EXPECT_FALSE(game_scene->is_chat);
    // The panel is removed by hand and its flag cleared, or the next opener would be refused.
    engine.destroy(*engine.find(name));
    game_scene->is_panel = false;
    step();
  }
}

TEST_F(SceneSocial, ChatSwitchChangesTheRowOfThePlayersCountry) {
  session->country = 1;
  game_scene->on_chat();
  EXPECT_TRUE(game_scene->is_chat);
  EXPECT_EQ(game_scene->chat_icon_text->text(), "ON");
  // ON is written in blue and OFF in red.
  EXPECT_EQ(game_scene->chat_icon_text->color().b, 1.0f);
  EXPECT_EQ(game_scene->chat_icon_text->color().r, 0.0f);
  EXPECT_TRUE(game_scene->chat_text->game_object().active_self());
  EXPECT_FLOAT_EQ(game_scene->scroll_rect->game_object().get_component<engine::Image>()->color().a, 0.1f);
  EXPECT_EQ(game_scene->chat_icon_text_en->text(), "OFF");  // the other row is left alone

  // The row is chosen by the country at the time of the press, while is_chat is a single flag for
  // both rows. The second press therefore turns chat off, writes OFF on the English row and leaves
  // the first row reading ON.
  session->country = 5;
  game_scene->on_chat();  // switches OFF, but shows it on the English row
  EXPECT_FALSE(game_scene->is_chat);
  EXPECT_EQ(game_scene->chat_icon_text_en->text(), "OFF");
  EXPECT_EQ(game_scene->chat_icon_text_en->color().r, 1.0f);
  EXPECT_EQ(game_scene->chat_icon_text->text(), "ON");
  EXPECT_FALSE(game_scene->chat_text->game_object().active_self());
  // One sound for each direction: the decision sound for switching on, the menu-out sound for
  // switching off.
  EXPECT_EQ(sounds("DecisionSound1Object"), 1U);
  EXPECT_EQ(sounds("MenuOutSoundObject"), 1U);
}

TEST_F(SceneSocial, ReceivedLinesAppendAsPlainText) {
  // Message 105 holds the name, rank, text and time, with each string behind its length in bytes.
  // The 12 counts the tags too: 9 for <b>hi</b>, then a space and the two characters of the
  // smiley.
  deliver(test::cat({test::u16(105), test::u16(4), test::raw("nick"), test::u32(3), test::u16(12),
                     test::raw("<b>hi</b> :)"), test::u16(5), test::raw("12:00")}));
  // The second line skips the message decoding and goes straight to the scene, and it must land
  // below the first.
  game_scene->receive_chat("two", 12, "second", "12:01");
  ASSERT_EQ(chat_content().child_count(), 2U);
  EXPECT_EQ(text_of(chat_content().child(0), "Text1"), "nick -- 3位");
  // The tags stay in the text as typed, so a player cannot style a line.
  EXPECT_EQ(text_of(chat_content().child(0), "Text2"), "<b>hi</b> :)");
  EXPECT_EQ(text_of(chat_content().child(0), "Text3"), "[12:00]");
  EXPECT_EQ(chat_content().child(1).name(), "ChatNode");
}

// The scene's countdown task runs beside the synchronisation task, which
// adds one step every 3 seconds: a countdown of n steps lasts about 1.5 n seconds.
TEST_F(SceneSocial, CountdownWithTheSynchronisationLastsAboutOneAndAHalfTimesItsSteps) {
  // Six steps at one a second, with one added every three seconds, last about 9 seconds: in 9
  // seconds 9 steps go and 3 are added. That is tick 36 of the 56 sampled below, inside the
  // allowed 32 to 44.
  game_scene->chat_time = 6;
  game_scene->chat_timer->set_text("old");
  game_scene->chat_text->set_text("hey");
  game_scene->panel_chat->game_object().get_component<ChatScript>()->on_click();
  // Scrolled to the top, so that the check at the end can tell that the countdown moved the log to
  // the bottom.
  game_scene->scroll_rect->set_vertical_position(1.0f);
  std::vector<std::string> shown;
  for (int tick = 0; tick < 14 * 4; ++tick) {  // quarter seconds
    // Sampled before the frames run, so the first entry is the state right after the click. A dash
    // stands for a hidden timer.
    shown.push_back(game_scene->chat_timer->game_object().active_self() ? game_scene->chat_timer->text() : "-");
    step(15);
  }
  EXPECT_EQ(shown[0], "old");  // until the next step writes the new value
  // If the timer is never hidden this becomes 56, the number of samples, and the upper bound
  // fails.
  const auto hidden_at = std::find(shown.begin(), shown.end(), "-") - shown.begin();
  EXPECT_GE(hidden_at, 8 * 4);
  EXPECT_LE(hidden_at, 11 * 4);
  EXPECT_TRUE(std::all_of(shown.begin() + hidden_at, shown.end(), [](const std::string& v) { return v == "-"; }));
  int last = 100;
  const auto first_number = std::find_if(shown.begin(), shown.end(), [](const std::string& v) { return v != "old"; });
  EXPECT_LE(first_number - shown.begin(), 4);  // within a second
  for (auto it = first_number; it != shown.begin() + hidden_at; ++it) {
    // Equal values are allowed, since a number stays up for several quarter-second samples and the
    // synchronisation can give a step back. It must not rise, though.
    EXPECT_LE(std::stoi(*it), last);
    last = std::stoi(*it);
  }
  EXPECT_EQ(game_scene->scroll_rect->vertical_position(), 0.0f);
}

// What the frame shows of the chat log's lines: the texts of the entries drawn with some part in view.
std::vector<std::string> shown_log_lines(const drivers::HeadlessBackend& backend, const engine::Engine& engine) {
  std::vector<std::string> out;
  for (const engine::DrawItem& item : backend.last_frame().items) {
    if (item.kind != engine::DrawItem::Kind::Text || item.path.find("/ChatNode/Text2") == std::string::npos) continue;
    // A line scrolled out of the log is still among the frame's items, but its visible part has no
    // width or no height.
    const engine::ScreenRect r = engine::shown_rect(item, engine.text_metrics());
    if (r.width > 0.0f && r.height > 0.0f) out.push_back(item.content);
  }
  return out;
}

TEST_F(SceneSocial, ChatOffLeavesTheMapClearAndOnShowsTheLogItsFrameAndTheSendButton) {
  backend.set_record_frames(true);
  // Chat is still off here. The lines are kept all the same, and the first press below has to show
  // all three.
  for (int i = 0; i < 3; ++i) game_scene->receive_chat("p", 1, "line " + std::to_string(i), "t");
  const engine::GameObject* send = engine.find("Canvas/PanelChat/ButtonSend");
  ASSERT_NE(send, nullptr);
  // on_chat only toggles, and chat starts off, so true has to come first.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "ON" : "OFF");
    game_scene->on_chat();
    step();
    EXPECT_EQ(game_scene->panel_chat->color().a, on ? 1.0f : 0.0f) << "the panel's own picture";
    EXPECT_EQ(send->active_self(), on);
    EXPECT_EQ(shown_log_lines(backend, engine).size(), on ? 3U : 0U);
  }
}

TEST_F(SceneSocial, TheLogScrollsToItsNewestLinesAndKeepsTheNewest200) {
  backend.set_record_frames(true);
  game_scene->on_chat();
  for (int i = 0; i < 205; ++i) game_scene->receive_chat("p", 1, "line " + std::to_string(i), "t");
  // Seventy frames are a little over a second, enough for one countdown step.
  step(70);  // a countdown step scrolls to the bottom
  const std::vector<std::string> shown = shown_log_lines(backend, engine);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "line 204") << "the newest line is in view";
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "line 5"), shown.end()) << "the oldest kept line is scrolled away";
  ASSERT_EQ(chat_content().child_count(), 200U);
  EXPECT_EQ(text_of(chat_content().child(0), "Text2"), "line 5");

  game_scene->scroll_rect->set_vertical_position(1.0f);
  // A single frame, so that no further countdown step scrolls the log back down before it is read.
  step();
  EXPECT_EQ(shown_log_lines(backend, engine).front(), "line 5") << "the top shows the oldest kept line";
}

class SceneSocialEnglish : public SceneSocial {
 protected:
  // The language goes in with the engine's configuration, so it is in force before the scene's
  // texts are made.
  SceneSocialEnglish() : SceneSocial({.language = engine::SystemLanguage::English}) {}
};

TEST_F(SceneSocialEnglish, ReceivedLineNamesTheRankInEnglish) {
  game_scene->receive_chat("nick", 42, "hello", "t");
  EXPECT_EQ(text_of(chat_content().child(0), "Text1"), "nick -- Rank 42");
}

TEST_F(SceneSocial, ShareCapturesAFreshScreenshotAndSharesIt) {
  settings.share_link = "https://example.org/g";
  const std::filesystem::path shot = data.path() / "Screenshot.png";
  // A stale file at the screenshot's path. If it were left there, a share could pick it up in
  // place of the new capture.
  std::ofstream(shot) << "old";
  game_scene->on_share();
  game_scene->on_share();  // a second task: both share
  EXPECT_FALSE(std::filesystem::exists(shot));  // the old one is gone at once
  // A capture is finished some frames after the press, so up to five are allowed for both tasks to
  // share.
  for (int i = 0; i < 5 && backend.shared().size() < 2; ++i) step();
  ASSERT_EQ(backend.shared().size(), 2U);
  EXPECT_EQ(backend.shared()[0].text, "ポロミナ\nhttps://example.org/g");
  // The link is already the second line of the text, so the separate field stays empty.
  EXPECT_EQ(backend.shared()[0].link, "");
  EXPECT_EQ(backend.shared()[0].image_path, shot.string());
  std::ifstream in(shot, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  // Decoding the file shows that it holds a real picture and not the word written above.
  const auto picture = platform::decode_picture(bytes, &why);
  ASSERT_TRUE(picture) << why;
  EXPECT_EQ(picture->width, 720);
  EXPECT_EQ(events("share").size(), 2U);
}

// A capture the backend could not write still ends its task: the text and
// link are shared without a picture, and the reason is logged.
TEST_F(SceneSocial, AFailedCaptureSharesTheTextWithoutAPicture) {
  settings.share_link = "https://example.org/g";
  // The writer takes the place of the real capture and reports failure together with a reason,
  // which has to turn up in the log line below.
  backend.set_frame_writer([](const engine::Picture&, const std::filesystem::path&, std::string* error) {
    *error = "disk full";
    return false;
  });
  game_scene->on_share();
  // The loop ends as soon as something is shared. A task stuck on the failed capture would use up
  // its five frames and fail the next check.
  for (int i = 0; i < 5 && backend.shared().empty(); ++i) step();
  ASSERT_EQ(backend.shared().size(), 1U);
  EXPECT_EQ(backend.shared()[0].text, "ポロミナ\nhttps://example.org/g");
  EXPECT_EQ(backend.shared()[0].image_path, "");
  EXPECT_EQ(log_texts(), (std::vector<std::string>{"sharing without the screenshot: disk full"}));
}

TEST_F(SceneSocial, ShareToTheClipboardSaysCopiedForTwoSeconds) {
  // The notice is built and handed to the scene here, hidden at first, so any later showing is the
  // share's doing.
  engine::GameObject& notice = app::make_image(*canvas, "ShareNotice", {}, {300.0f, 80.0f}, "panel").game_object();
  engine::Text& label = app::make_text(notice, "Text", {}, {280.0f, 60.0f}, "", 30);
  notice.set_active(false);
  game_scene->share_notice = &notice;

  game_scene->on_share();  // a phone's share sheet: nothing to tell
  for (int i = 0; i < 5 && backend.shared().empty(); ++i) step();
  ASSERT_EQ(backend.shared().size(), 1U);
  EXPECT_FALSE(notice.active_self());

  // From here the backend says that a share only reached the clipboard, where the player would see
  // nothing happen without the notice.
  backend.set_shares_to_clipboard(true);
  game_scene->on_share();
  for (int i = 0; i < 5 && backend.shared().size() < 2; ++i) step();
  ASSERT_EQ(backend.shared().size(), 2U);
  EXPECT_TRUE(notice.active_self());
  EXPECT_EQ(label.text(), "コピーしました");
  step(100);  // 1.7 s
  EXPECT_TRUE(notice.active_self());
  // 130 frames in all, about 2.2 seconds. The two checks thus bracket the two-second mark from
  // both sides.
  step(30);
  EXPECT_FALSE(notice.active_self()) << "gone after two seconds";
}

TEST_F(SceneSocialEnglish, ShareTextIsEnglishOutsideJapanese) {
  settings.share_link = "https://example.org/g";
  game_scene->on_share();
  for (int i = 0; i < 5 && backend.shared().empty(); ++i) step();
  ASSERT_EQ(backend.shared().size(), 1U);
  EXPECT_EQ(backend.shared()[0].text, "Poromina\nhttps://example.org/g");
}

TEST_F(SceneSocial, DeveloperPageIsRefusedWhileAPanelIsOpenAndOtherwiseOpened) {
  settings.developer_url = "https://example.org/dev";
  // An open panel refuses the press without a sound and without opening anything.
  game_scene->is_panel = true;
  game_scene->on_developer();
  EXPECT_TRUE(backend.opened_urls().empty());
  EXPECT_EQ(sounds("DecisionSound1Object"), 0U);
  game_scene->is_panel = false;
  game_scene->on_developer();
  EXPECT_EQ(backend.opened_urls(), (std::vector<std::string>{"https://example.org/dev"}));

  settings.developer_url.clear();
  // Two presses without a URL leave one log line, so a player tapping on does not fill the log.
  game_scene->on_developer();
  game_scene->on_developer();
  EXPECT_EQ(log_texts(), (std::vector<std::string>{"no developer page URL is set (developer_url)"}));
}

TEST_F(SceneSocial, HouseAdvertOpensOnlyAWebLink) {
  game_scene->on_housead();  // unset: nothing
  // A link that is not a web address is refused and logged. The unset one before it is passed over
  // silently, which is why exactly one log line is expected.
  game_scene->housead_url = "file:///etc/passwd";
  game_scene->on_housead();
  game_scene->is_panel = true;
  game_scene->housead_url = "https://example.org/ad";
  game_scene->on_housead();  // no panel check
  EXPECT_EQ(backend.opened_urls(), (std::vector<std::string>{"https://example.org/ad"}));
  ASSERT_EQ(log_texts().size(), 1U);
  EXPECT_NE(log_texts()[0].find("refused"), std::string::npos);
}

// The house advert's picture and link, served on loopback.
class HouseAdvert : public SceneSocial {
 protected:
  HouseAdvert() : server_(std::make_unique<httplib::Server>(), false) {
    // The handlers read the members when a request arrives, so a test may change the bodies and
    // statuses up to the moment it starts the fetches.
    server_.server().Get("/ad.png", [this](const httplib::Request& q, httplib::Response& r) {
      language_ = q.get_header_value("Accept-Language");
      r.status = picture_status_;
      r.set_content(picture_, "image/png");
    });
    server_.server().Get("/link.txt", [this](const httplib::Request&, httplib::Response& r) {
      r.status = link_status_;
      r.set_content(link_, "text/plain");
    });
    server_.start();
    // The scene fetches through the engine's services, so the client has to be in place before
    // start_housead_fetches is called.
    engine.services().http = &http_;
    game_scene->housead_button = &app::make_button(*canvas, "ButtonHousead", {}, {100.0f, 100.0f}, "");
    // A grey that is neither white nor the arrival colour, so a test can tell whether a picture
    // has touched the button.
    game_scene->housead_button->game_object().get_component<engine::Image>()->set_color({0.5f, 0.5f, 0.5f, 1.0f});
    // As the scene has it: hidden until its picture has loaded.
    game_scene->housead_button->game_object().set_active(false);
  }

  // Makes a plain picture with four bytes to a pixel, writes it as a PNG and serves the file's
  // bytes. A failed assertion only leaves this helper, not the test that called it.
  void serve_picture(int width, int height) {
    engine::Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 200)};
    const auto file = data.path() / "ad.png";
    std::string why;
    ASSERT_TRUE(platform::write_png(p, file, &why)) << why;
    std::ifstream in(file, std::ios::binary);
    picture_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Both fetches wait a second of game time, then real time until
  // `arrived`, under a ceiling that a busy machine does not reach.
  void fetch_both(const std::function<bool()>& arrived, std::chrono::milliseconds ceiling = std::chrono::seconds(30)) {
    // The addresses have to be set before the fetches start.
    settings.housead_image_url = server_.url("/ad.png");
    settings.housead_link_url = server_.url("/link.txt");
    game_scene->start_housead_fetches();
    // Sixty-one frames carry the tasks just past their one-second wait.
    step(61);
    const auto give_up = std::chrono::steady_clock::now() + ceiling;
    while (!arrived() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Sleeping gives the network real time, and the step lets the scene take up an answer that
      // has come in. Neither would do alone.
      step();
    }
  }
  // Waits for both to succeed. A test in which one is meant to fail passes its own condition
  // instead, or it would sit out the 30-second ceiling.
  void fetch_both() {
    fetch_both([this] { return done_image() && done_link(); });
  }
  bool done_image() const { return game_scene->is_housead_image; }
  bool done_link() const { return game_scene->is_housead_url; }
  const engine::Image& button_image() const {
    return *game_scene->housead_button->game_object().get_component<engine::Image>();
  }

  platform::HttpClient http_;
  platform::testing::TestServer server_;
  std::string picture_;
  // Only the first line counts, without its carriage return; the second is there to show that it
  // is dropped.
  std::string link_ = "https://example.org/ad\r\nignored\n";
  int picture_status_ = 200;
  int link_status_ = 200;
  std::string language_;
};

TEST_F(HouseAdvert, PictureAndLinkArriveAndTheButtonOpensTheLink) {
  serve_picture(512, 512);
  fetch_both();
  ASSERT_TRUE(done_image());
  ASSERT_TRUE(done_link());
  // The picture request names the player's language, so the server could choose the advert by it.
  EXPECT_EQ(language_, "ja");
  EXPECT_EQ(game_scene->housead_url, "https://example.org/ad");
  // The grey tint has become white, which shows the picture in its own colours.
  EXPECT_EQ(button_image().color(), (engine::Color{1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(button_image().picture().width, 512.0f);
  EXPECT_FLOAT_EQ(button_image().picture().pixels_per_unit, 0.1953125f);
  EXPECT_TRUE(game_scene->housead_button->game_object().active_self()) << "shown once its picture is there";
  game_scene->on_housead();
  EXPECT_EQ(backend.opened_urls(), (std::vector<std::string>{"https://example.org/ad"}));
}

TEST_F(HouseAdvert, ErrorsLeaveTheButtonAsItWas) {
  serve_picture(512, 512);
  // The bodies stay a good picture and a good link, so nothing but the status can keep them out.
  picture_status_ = 404;
  link_status_ = 500;
  // A failed fetch shows nothing to wait for: the answers get the time they
  // take on loopback, and a slower machine can only leave less to check.
  fetch_both([] { return false; }, std::chrono::seconds(2));
  EXPECT_FALSE(done_image());
  EXPECT_FALSE(done_link());
  EXPECT_EQ(button_image().color(), (engine::Color{0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_EQ(button_image().picture().picture, nullptr);
}

TEST_F(HouseAdvert, AnEmptyFirstLineSetsAnEmptyLinkAndASmallPictureShowsWhole) {
  serve_picture(64, 32);
  // The body begins with a line break, so its first line is empty. That counts as an answer, and
  // the address on the second line must not be used in its place.
  link_ = "\nhttps://example.org/second";
  fetch_both();
  ASSERT_TRUE(done_link());
  EXPECT_EQ(game_scene->housead_url, "");
  game_scene->on_housead();
  EXPECT_TRUE(backend.opened_urls().empty());
  ASSERT_TRUE(done_image());
  // The whole 64 x 32 picture is used, with no cropping or scaling up to a larger size.
  EXPECT_EQ(button_image().picture().width, 64.0f);
  EXPECT_EQ(button_image().picture().height, 32.0f);
}

TEST_F(HouseAdvert, NotAPictureOrAnOversizedOneIsLoggedAndLeftOut) {
  // A small body whose header declares 8000 x 8000 pixels: refused from the
  // header alone, before any decoding.
  serve_picture(16, 16);
  std::string huge = picture_;
  // A PNG begins with an 8-byte signature, then the first chunk's length and name, 4 bytes each.
  // Width therefore sits at byte 16 and height at 20, both with the high byte first: 8000 is 00 00
  // 1F 40.
  for (int at : {16, 20}) {
    huge[static_cast<std::size_t>(at)] = 0;
    huge[static_cast<std::size_t>(at) + 1] = 0;
    huge[static_cast<std::size_t>(at) + 2] = static_cast<char>(8000 >> 8);
    huge[static_cast<std::size_t>(at) + 3] = static_cast<char>(8000 & 0xFF);
  }
  std::string why;
  // Reading the size alone succeeds, so the refusal below is about how large the picture claims to
  // be and not about a broken header.
  const auto size = platform::read_picture_size(huge, &why);
  ASSERT_TRUE(size) << why;
  EXPECT_EQ(size->width, 8000);
  EXPECT_FALSE(platform::decode_picture(huge, &why));
  EXPECT_NE(why.find("8000 x 8000"), std::string::npos) << why;

  std::vector<std::string> log;
  engine.add_log_sink([&log](std::string_view line) { log.emplace_back(line); });
  for (const std::string& body : {std::string("<html>not a picture</html>"), huge}) {
    picture_ = body;
    // Counted anew for each body, or the line logged for the first would end the wait for the
    // second at once.
    const std::size_t logged = log.size();
    // The picture never arrives here, so its log line is what ends the wait, together with the
    // link that does arrive.
    fetch_both([&] { return log.size() > logged && done_link(); });
    EXPECT_FALSE(done_image());
    EXPECT_EQ(button_image().picture().picture, nullptr);
    EXPECT_FALSE(game_scene->housead_button->game_object().active_self());
  }
  // One line for each body in the order served, so the second is about the oversized picture.
  ASSERT_EQ(log.size(), 2U);
  EXPECT_NE(log[1].find("8000 x 8000"), std::string::npos) << log[1];
}

}  // namespace
}  // namespace poromina
