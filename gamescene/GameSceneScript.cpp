/*
 * Sets up the game scene, then refreshes its counters, labels and panels once a frame. The engine
 * calls awake first, which stores the session pointer and digit grouping that start and the frame
 * step read. start then sends the server requests, launches the background tasks and picks the
 * layout and button row. In update, the smoothing steps run before the text steps, which format
 * into one shared buffer and write a label only when its text differs. information and
 * receive_login_number put values from outside straight on screen.
 */
#include "gamescene/GameSceneScript.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/DebugLogScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollView.h"
#include "platform/engine/ui/Text.h"
#include "platform/prefs/PrefsStore.h"
#include "serverlink/GameServerScript.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

constexpr std::int16_t kJapan = 1;

// One label to rewrite when the engine's language is not Japanese. An empty text is written too,
// so it blanks the label.
struct EnglishText {
  const char* path;
  const char* text;
  int font_size;  // 0 keeps the scene's
};

constexpr EnglishText kEnglishTexts[] = {
    {"Canvas/PanelPopulation/ImageTotalPoint/TextTheme", "Defeated", 24},
    {"Canvas/PanelPopulation/ImageTotalPoint/TextPoint", "", 0},
    {"Canvas/PanelPopulation/ImageTotalRanking/TextTheme", "Rank", 0},
    {"Canvas/PanelPopulation/ImageTotalRanking/TextRank", "", 0},
    {"Canvas/PanelPopulation/TextPopulation/TextRemain", "Remain", 0},
    {"Canvas/GodMeterBackground/TextGodGauge", "God Gauge", 0},
};

// Unit labels that sit between Japanese digit groups. The other languages use separators instead,
// so these objects are switched off.
constexpr const char* kJapaneseOnly[] = {
    "Canvas/PanelPopulation/TextPopulation/TextOku",
    "Canvas/PanelPopulation/TextPopulation/TextMan",
    "Canvas/PanelPopulation/TextPopulation/TextHiki",
};

// A null widget is skipped, so a scene may leave any of them unset. The comparison uses the
// object's own flag and avoids switching an object to the state it already has.
void set_visible(engine::Component* widget, bool visible) {
  if (widget != nullptr && widget->game_object().active_self() != visible) widget->game_object().set_active(visible);
}

void set_local_position(engine::Component* widget, engine::Vec3 position) {
  if (widget != nullptr) widget->game_object().set_local_position(position);
}

// Only a changed text is written: the texts are refreshed every frame.
void show_text(engine::Text* label, const std::string& text) {
  if (label != nullptr && label->text() != text) label->set_text(text);
}

void set_icon_sprite(engine::GameObject* icon, const std::string& sprite) {
  if (icon == nullptr) return;
  if (auto* image = icon->get_component<engine::Image>()) image->set_sprite(sprite);
}

}  // namespace

void GameSceneScript::awake() {
  instance = &SingletonScript::Instance(engine());
  if (!engine().is_japanese()) replace_english_texts();
  is_panel = false;
  is_chat = false;
  set_visible(god_meter_red, false);
  time_god_start = 0.0f;
  god_button_stay_time = kGodButtonStayFrames;
  population_client = 0;
  population_server = 0;
  population_stock = 0;
  // Has to follow the zeroing of population_stock, which would otherwise wipe any stock this call
  // puts there.
  take_kept_stock();
  population_criteria = 0;
  is_video = false;
  time_elapsed_tap = engine().real_time();
  if (FRAME_RATE <= 0) {
    // Both smoothings divide by it.
    engine().log("game scene: FRAME_RATE must be positive, using 60");
    FRAME_RATE = 60;
  }
  // Read once per scene. The same separator and sizes go to the backend, so both sides group
  // digits alike.
  digit_grouping_ = user_digit_grouping();
  engine().backend().digit_grouping(digit_grouping_.separator, digit_grouping_.sizes);
  // Room set aside up front, so that the per-frame formatting can reuse one buffer instead of
  // allocating.
  text_scratch_.reserve(64);
}

void GameSceneScript::replace_english_texts() {
  for (const EnglishText& change : kEnglishTexts) {
    engine::GameObject* o = engine().find(change.path);
    auto* label = o != nullptr ? o->get_component<engine::Text>() : nullptr;
    if (label == nullptr) continue;
    label->set_text(change.text);
    if (change.font_size > 0) label->set_font_size(change.font_size);
  }
  for (const char* path : kJapaneseOnly) {
    if (engine::GameObject* o = engine().find(path)) o->set_active(false);
  }
}

// Works without a server link or a preferences store: the requests are skipped, and the tutorial
// fields keep the values they had.
void GameSceneScript::start() {
  GameServerScript* link = instance->game_server;
  if (link != nullptr) link->information_request();
  enemy_generation(goblin_num);
  sound_source = game_object().get_component<engine::AudioSource>();
  // The music plays from the scene's start; the frame step fades it in.
  if (sound_source != nullptr && !sound_source->is_playing()) sound_source->play();
  instance->sstatus = SCENE_STATUS::GAME_SCENE;
  start_task(population_synchronizing());
  start_task(chat_move());
  if (platform::PrefsStore* prefs = engine().services().prefs) {
    // A key that was never stored reads as 0, and 0 in tutorial1 opens the first tutorial panel
    // further down.
    tutorial1 = prefs->get_int(keys::kTutorial1, 0);
    tutorial8 = prefs->get_int(keys::kTutorial8, 0);
    tutorial9 = prefs->get_int(keys::kTutorial9, 0);
  }
  move_for_tall_screen();
  if (tutorial1 == 0) {
    is_panel = true;
    open_panel(panel_tutorial1);
  }
  show_button_row_for_country();
  set_icon_sprite(gameobject_share_icon, sprite_share_android);
  set_icon_sprite(gameobject_share_icon_en, sprite_share_android);
  start_chat_off();
  if (link != nullptr) link->request_chat();
  instance->CreateAndLoadVideoAd();
  set_music_volume(0.0f);
  start_speed_hack_detector();
  start_housead_fetches();
}

// The highest the gauge may sit under the top panel placed at `panel_y`
// without touching it: our top panel is taller than the row was laid for.
float GameSceneScript::below_top_panel(float panel_y) const {
  const auto* panel = population_panel != nullptr ? population_panel->game_object().get_component<engine::RectTransform>() : nullptr;
  const auto* gauge = gauge_panel != nullptr ? gauge_panel->game_object().get_component<engine::RectTransform>() : nullptr;
  if (panel == nullptr || gauge == nullptr) return panel_y;
  constexpr float kGap = 4.0f;
  return panel_y - panel->size().y / 2.0f - gauge->size().y / 2.0f - kGap;
}

// Only an exact width and height match from kTallScreens counts; other screens keep the scene's
// own layout.
void GameSceneScript::move_for_tall_screen() {
  const engine::ScreenSize screen = engine().screen_size();
  const bool tall = std::any_of(kTallScreens.begin(), kTallScreens.end(), [&](const engine::ScreenSize& s) {
    return s.width == screen.width && s.height == screen.height;
  });
  if (!tall) return;
  // At y 760 our taller top panel would cover the login count: it keeps the
  // gauge's row, as on every other screen.
  const float gauge_row_y = std::min(584.0f, below_top_panel(670.0f));
  set_local_position(login_number, {128.0f, gauge_row_y, 0.0f});
  set_local_position(population_panel, {0.0f, 670.0f, 0.0f});
  set_local_position(gauge_panel, {-360.0f, gauge_row_y, 0.0f});
  // Both button rows are moved, whichever one is shown. Buttons stand 140 apart and centred on x =
  // 0: five from -280 to 280 here, four from -210 to 210 in the other row.
  set_local_position(button_crown_jp, {-280.0f, -700.0f, 0.0f});
  set_local_position(button_country_jp, {-140.0f, -700.0f, 0.0f});
  set_local_position(button_prefecture_jp, {0.0f, -700.0f, 0.0f});
  set_local_position(button_chat_jp, {140.0f, -700.0f, 0.0f});
  set_local_position(button_share_jp, {280.0f, -700.0f, 0.0f});
  set_local_position(button_crown_en, {-210.0f, -700.0f, 0.0f});
  set_local_position(button_country_en, {-70.0f, -700.0f, 0.0f});
  set_local_position(button_chat_en, {70.0f, -700.0f, 0.0f});
  set_local_position(button_share_en, {210.0f, -700.0f, 0.0f});
}

// The row follows the player's country, while the label texts follow the engine's language, so the
// two can differ. The second row has no prefecture button.
void GameSceneScript::show_button_row_for_country() {
  if (instance->country == kJapan) return;
  for (engine::Button* b : {button_crown_jp, button_country_jp, button_prefecture_jp, button_chat_jp, button_share_jp}) {
    set_visible(b, false);
  }
  for (engine::Button* b : {button_crown_en, button_country_en, button_chat_en, button_share_en}) set_visible(b, true);
}

void GameSceneScript::start_chat_off() {
  if (scroll_rect != nullptr) {
    // Only the alpha changes, so the scroll area turns transparent while its object stays active.
    if (auto* image = scroll_rect->game_object().get_component<engine::Image>()) {
      engine::Color c = image->color();
      c.a = 0.0f;
      image->set_color(c);
    }
  }
  if (chat_icon_text != nullptr) {
    chat_icon_text->set_text("OFF");
    engine::Color c = chat_icon_text->color();
    c.r = 1.0f;
    c.b = 0.0f;
    chat_icon_text->set_color(c);
  }
  set_visible(chat_text, false);
  show_chat_frame(false);
}

engine::GameObject* GameSceneScript::open_panel(const engine::Template* panel) {
  // A controller without the scene's templates (a test's stand-in) opens nothing.
  if (panel == nullptr) return nullptr;
  engine::GameObject& copy = engine().instantiate(*panel);
  // The copy takes the template's name, so a lookup by that name can find it.
  copy.set_name(panel->name);
  copy.set_parent(engine().find("Canvas"), false);
  return &copy;
}

void GameSceneScript::update() {
  show_top_panel_only();
  touch_handling();
  // Smoothing comes before the texts, so the labels show this frame's values and not those of the
  // frame before.
  population_smoothing();
  rank_smoothing();
  population_text();
  rank_and_score_texts();
  god_frame_steps();
}

void GameSceneScript::population_text() {
  if (text_population == nullptr) return;
  if (!engine().is_japanese()) {
    format_grouped(population_client, digit_grouping_, text_scratch_);
    show_text(text_population, text_scratch_);
    return;
  }
  const JapaneseLabels labels = format_japanese(population_client, text_scratch_);
  // Unit labels are touched only when the digits change. A result marked keep leaves digits and
  // labels as they are.
  if (labels.keep || text_population->text() == text_scratch_) return;
  show_text(text_population, text_scratch_);
  set_visible(text_oku, labels.show_oku);
  set_visible(text_man, labels.show_man);
  // Must come after the new digits are set, because the gaps are measured on the label's current
  // text.
  place_unit_labels(labels);
}

void GameSceneScript::place_unit_labels(const JapaneseLabels& labels) {
  // The labels go into the gaps between the digit groups: 億 into the first
  // of two, 万 into the last.
  const std::vector<float> gaps = text_population->gap_centres();
  const auto place = [](engine::Text* label, float x) {
    if (label == nullptr) return;
    const engine::Vec3 at = label->game_object().local_position();
    label->game_object().set_local_position({x, at.y, at.z});
  };
  if (gaps.empty()) return;
  if (labels.show_man) place(text_man, gaps.back());
  // Three digit groups leave two gaps, one for each unit. With a single gap, front and back are
  // the same place, and 億 would land on top of 万.
  if (labels.show_oku && gaps.size() >= 2) place(text_oku, gaps.front());
}

void GameSceneScript::rank_and_score_texts() {
  const auto show_count = [this](engine::Text* label, std::uint32_t value) {
    // Zero is shown as dashes, not as a number.
    if (value == 0) {
      text_scratch_.assign("--");
    } else {
      // A 32-bit value has at most 10 digits, so the conversion always fits. The digits are not
      // null-terminated, hence the end pointer.
      std::array<char, 16> digits{};
      const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
      text_scratch_.assign(digits.data(), end);
    }
    show_text(label, text_scratch_);
  };
  show_count(text_total_rank, total_rank_client);
  show_count(text_total_point, total_point_client);
}

void GameSceneScript::information(std::string_view message) {
  is_panel = true;
  engine::GameObject* panel = open_panel(panel_information);
  if (panel == nullptr) return;
  // Called here as well as in the frame step, so the new panel is taken into account without
  // waiting for the next frame.
  show_top_panel_only();
  engine::GameObject* text = panel->find_child("Text");
  if (auto* label = text != nullptr ? text->get_component<engine::Text>() : nullptr) label->set_text(std::string(message));
}

void GameSceneScript::receive_login_number(std::uint32_t number) {
  std::array<char, 32> text{};
  // Pads to two digits: 7 gives 07 and 123 stays 123, followed by the counter 人 written as its
  // UTF-8 bytes. Even ten digits fit in the array.
  std::snprintf(text.data(), text.size(), "%02u \xE4\xBA\xBA", static_cast<unsigned>(number));
  if (text_login_number != nullptr) text_login_number->set_text(text.data());
}

}  // namespace poromina
