#pragma once
// The game scene's controller on "GameSceneObject". The server link hands it
// the game scene's messages; the scene work fills in what each one does.

#include <cstdint>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/ui/Text.h"

namespace poromina {

class GameSceneScript : public engine::Component {
 public:
  // True while a panel is open: touches kill nothing and ranking answers are taken.
  bool is_panel = false;
  // Social fields (the controller's full field list comes with the scene).
  engine::Text* chat_timer = nullptr;
  int chat_time = 10;
  int chat_current_time = 0;
  float map_x_max = 0.0f;
  float map_x_min = 0.0f;
  float map_y_max = 0.0f;
  float map_y_min = 0.0f;
  void on_share();

  // Texts point into the server link's scratch memory: copy what is kept.
  virtual void information(std::string_view message);
  virtual void recv_population(std::uint64_t p, std::uint32_t total_point, std::uint32_t total_rank,
                               std::int16_t lap);
  virtual void receive_chat(std::string_view pname, std::uint32_t rank, std::string_view message,
                            std::string_view chat_time);
  virtual void receive_login_number(std::uint32_t number);
};

}  // namespace poromina
