#pragma once
// The game scene's controller on "GameSceneObject". The server link hands it
// the game scene's messages; the scene work fills in what each one does.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Task.h"
#include "platform/engine/ui/Text.h"

namespace poromina {

namespace engine {
class Button;
class GameObject;
class InputField;
class ScrollView;
struct Template;
}  // namespace engine

class SingletonScript;

class GameSceneScript : public engine::Component {
 public:
  // True while a panel is open: touches kill nothing and ranking answers are taken.
  SingletonScript* instance = nullptr;
  const engine::Template* panel_ranking = nullptr;
  const engine::Template* panel_prefecture = nullptr;
  const engine::Template* panel_country = nullptr;
  engine::GameObject* panel_chat = nullptr;
  bool is_panel = false;
  const engine::Template* chat_c = nullptr;
  bool is_chat = false;
  engine::ScrollView* scroll_rect = nullptr;
  engine::InputField* chat_text = nullptr;
  engine::Text* chat_icon_text = nullptr;
  engine::Text* chat_icon_text_en = nullptr;
  engine::Text* chat_timer = nullptr;
  int chat_time = 10;
  int chat_current_time = 0;
  float map_x_max = 0.0f;
  float map_x_min = 0.0f;
  float map_y_max = 0.0f;
  float map_y_min = 0.0f;
  engine::Button* housead_button = nullptr;
  std::string housead_url;
  bool is_housead_image = false;
  bool is_housead_url = false;

  void awake() override;
  void start() override;

  // Ranking panels (GameSceneScriptRanking.cpp).
  void on_ranking();
  void on_prefecture();
  void on_country();
  // Chat (GameSceneScriptChat.cpp).
  void on_chat();
  engine::Task chat_move();
  // Share and the links out of the game (GameSceneScriptShare.cpp).
  void on_share();
  engine::Task screenshot_share();
  void on_developer();
  void on_housead();
  engine::Task get_housead_image(std::string url);
  engine::Task get_housead_url(std::string url);
  // Starts both fetches when the settings name the advert's picture and link.
  void start_housead_fetches();

  // Texts point into the server link's scratch memory: copy what is kept.
  virtual void information(std::string_view message);
  virtual void recv_population(std::uint64_t p, std::uint32_t total_point, std::uint32_t total_rank,
                               std::int16_t lap);
  virtual void receive_chat(std::string_view pname, std::uint32_t rank, std::string_view message,
                            std::string_view stamp);
  virtual void receive_login_number(std::uint32_t number);

 private:
  bool told_no_developer_url_ = false;
};

}  // namespace poromina
