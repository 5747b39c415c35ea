#pragma once
// The game scene's controller on "GameSceneObject": set-up, touches, the
// population, score and rank shown and their synchronisation with the
// server, goblin spawning, the god gauge and god mode. Goblins, panels and
// the server link's message dispatch find it through that object's name.
//
// Split by concern:
//   GameSceneScript.cpp            creation, start, frame step, information, login count
//   GameSceneScriptTouch.cpp       touch handling
//   GameSceneScriptPopulation.cpp  spawning, synchronisation, population and rank smoothing, pause and quit
//   GameSceneScriptGod.cpp         god gauge, god mode, the god button, thunder kills, the video offer
//   GameSceneScriptChat.cpp        the chat switch, received lines and the send countdown
//   GameSceneScriptRanking.cpp     the ranking panels' openers
//   GameSceneScriptShare.cpp       screenshot share, developer page, house advert

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Masked.h"
#include "gamescene/PopulationText.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Task.h"
#include "platform/engine/audio/AudioSource.h"

namespace poromina {

namespace engine {
class Button;
class Canvas;
class GameObject;
class Image;
class InputField;
class ScrollView;
class Text;
struct Template;
}  // namespace engine

class SingletonScript;

class GameSceneScript : public engine::Component {
 public:
  // Pixel sizes of the tall phones whose layout moves the top and bottom rows.
  static constexpr std::array<engine::ScreenSize, 3> kTallScreens{{{1125, 2436}, {828, 1792}, {1242, 2688}}};
  static constexpr int kGodButtonStayFrames = 500;

  SingletonScript* instance = nullptr;
  int FRAME_RATE = 60;
  std::string sprite_share_ios;  // not read by this client
  std::string sprite_share_android;
  engine::GameObject* gameobject_share_icon = nullptr;
  engine::GameObject* gameobject_share_icon_en = nullptr;
  int tutorial1 = 0;
  int tutorial8 = 0;
  int tutorial9 = 0;
  engine::Canvas* game_canvas = nullptr;  // not read by this client
  engine::Text* login_number = nullptr;
  engine::Image* population_panel = nullptr;
  engine::Image* gauge_panel = nullptr;
  engine::Button* button_crown_jp = nullptr;
  engine::Button* button_country_jp = nullptr;
  engine::Button* button_prefecture_jp = nullptr;
  engine::Button* button_chat_jp = nullptr;
  engine::Button* button_share_jp = nullptr;
  engine::Button* button_crown_en = nullptr;
  engine::Button* button_country_en = nullptr;
  engine::Button* button_chat_en = nullptr;
  engine::Button* button_share_en = nullptr;
  // Templates are owned by the scene and outlive every copy.
  const engine::Template* panel_tutorial1 = nullptr;
  const engine::Template* panel_tutorial9 = nullptr;
  const engine::Template* panel_information = nullptr;
  const engine::Template* panel_ranking = nullptr;
  const engine::Template* panel_prefecture = nullptr;
  const engine::Template* panel_country = nullptr;
  const engine::Template* panel_god = nullptr;
  engine::Image* panel_chat = nullptr;
  // True while a panel is open: touches kill nothing and the menu openers refuse.
  // One flag, not a count.
  bool is_panel = false;
  engine::Text* text_chat = nullptr;  // not read by this client
  const engine::Template* chat_c = nullptr;
  bool is_chat = false;
  engine::ScrollView* scroll_rect = nullptr;
  engine::InputField* chat_text = nullptr;
  engine::Text* chat_icon_text = nullptr;
  engine::Text* chat_icon_text_en = nullptr;
  engine::Text* chat_timer = nullptr;
  int chat_time = 0;
  int chat_current_time = 0;
  float map_x_max = 0.0f;
  float map_x_min = 0.0f;
  float map_y_max = 0.0f;
  float map_y_min = 0.0f;
  engine::Text* text_population = nullptr;
  engine::Text* text_oku = nullptr;
  engine::Text* text_man = nullptr;
  std::uint64_t population_client = 0;  // 0: not known yet
  std::uint64_t population_server = 0;
  MaskedShort population_stock;  // kills not reported yet
  std::int16_t population_criteria = 0;
  engine::Text* text_login_number = nullptr;
  engine::Text* text_total_point = nullptr;
  engine::Text* text_total_rank = nullptr;
  MaskedUInt total_point_client;
  MaskedUInt total_rank_server;
  MaskedUInt total_rank_client;
  int goblin_num = 0;
  const engine::Template* goblin = nullptr;
  const engine::Template* thunder = nullptr;
  engine::GameObject* god_back = nullptr;
  engine::Image* god_meter_blue = nullptr;
  engine::Image* god_meter_red = nullptr;
  engine::Button* button_god = nullptr;
  float god_position = 0.0f;
  float god_off_position = 0.0f;
  int god_button_stay_time = kGodButtonStayFrames;
  MaskedBool is_god_mode;
  MaskedBool is_transition;
  float time_god_start = 0.0f;
  float time_elapsed_tap = 0.0f;
  bool is_video = false;
  engine::AudioSource* sound_source = nullptr;
  engine::AudioClip bgm1;
  engine::AudioClip bgm2;
  engine::Button* housead_button = nullptr;
  std::string housead_url;
  bool is_housead_image = false;
  bool is_housead_url = false;
  // Shown for a while after a share that went to the clipboard (a desktop).
  engine::GameObject* share_notice = nullptr;

  void awake() override;   // creation step
  void start() override;   // start step
  void update() override;  // frame step
  void on_application_pause(bool pauseStatus) override;
  void on_application_quit() override;
  void on_destroy() override;  // kills not reported are kept for the next game scene

  // Receivers of the server link. Texts point into the link's scratch memory: copy what is kept.
  virtual void information(std::string_view message);
  virtual void recv_population(std::uint64_t p, std::uint32_t total_point, std::uint32_t total_rank,
                               std::int16_t lap);
  virtual void receive_chat(std::string_view pname, std::uint32_t rank, std::string_view message,
                            std::string_view time_stamp);
  virtual void receive_login_number(std::uint32_t number);

  // Virtual so that goblin tests can count the calls on a stand-in controller.
  virtual void enemy_generation(int num);
  engine::Task population_synchronizing();
  engine::Task chat_move();

  // Ranking panels.
  void on_ranking();
  void on_prefecture();
  void on_country();
  // Chat.
  void on_chat();
  // Share and the links out of the game.
  void on_share();
  engine::Task screenshot_share();
  engine::Task show_share_notice();
  void on_developer();
  void on_housead();
  engine::Task get_housead_image(std::string url);
  engine::Task get_housead_url(std::string url);
  // Starts both fetches when the settings name the advert's picture and link.
  void start_housead_fetches();

  void god_gauge_add();
  void god_start();
  void on_god_button();
  void start_video();
  virtual void thunder_hit();

  // Frame step parts, in their order.
  void touch_handling();
  void population_smoothing();
  void rank_smoothing();
  void population_text();
  void place_unit_labels(const JapaneseLabels& labels);
  void show_chat_frame(bool on);
  void show_gauge_state();
  void rank_and_score_texts();
  void god_frame_steps();
  // Hides every modal panel under the topmost one, and shows the next one
  // again when the topmost closes.
  void show_top_panel_only();
  bool is_modal_panel(const engine::GameObject& object) const;

 private:
  void replace_english_texts();
  void move_for_tall_screen();
  float below_top_panel(float panel_y) const;
  void show_button_row_for_country();
  void start_chat_off();
  void start_speed_hack_detector();
  // A copy of the template, named as it and made a child of "Canvas" at its own local placement.
  engine::GameObject* open_panel(const engine::Template* panel);
  // A ranking button: refused while a panel is open.
  void open_ranking_panel(const engine::Template* panel);
  // One kill by tap or thunder on the counters.
  void count_kill();
  void kill_by_tap(engine::GameObject& goblin_object, float now);
  void strike_thunder(engine::Vec2 at, float now);
  void park_god_button();
  void set_music_volume(float volume);
  float music_volume() const;
  void store_gauge();
  // The stock goes out now when the link can take it; what is left is kept
  // in the store (keep_stock), so no kill is lost on the way out.
  void report_stock();
  void keep_stock();
  void take_kept_stock();

  // God frame steps 6 to 11.
  void god_meter_step();
  void god_button_slide_step();
  void god_button_rest_step();
  void god_fade_step(float now);
  void god_timer_step(float now);
  void music_fade_in_step();

  // The grouping of the user's locale, read once: the population text runs every frame.
  DigitGrouping digit_grouping_{};
  // The population text is formatted here before it is compared with the shown one.
  std::string text_scratch_;
  bool told_no_developer_url_ = false;
  int share_notices_ = 0;
  std::int16_t stock_in_store_ = 0;  // what the store holds under kUnreportedKills
};

}  // namespace poromina
