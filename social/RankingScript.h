#pragma once
// The player ranking panel on "PanelRanking": a top list and a list around
// the player's own rank, filled row by row as the server's answers arrive.

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"

namespace poromina {

namespace engine {
class Body2D;
class Button;
class GameObject;
class Text;
struct Template;
}  // namespace engine

class GameSceneScript;
class SingletonScript;

class RankingScript : public engine::Component {
 public:
  SingletonScript* instance = nullptr;
  GameSceneScript* game_scene = nullptr;
  engine::GameObject* scroll_content_top = nullptr;
  engine::GameObject* scroll_content_peripheral = nullptr;
  const engine::Template* ranking_node = nullptr;
  const engine::Template* ranking_node_peripheral = nullptr;
  engine::Text* theme = nullptr;
  engine::Text* caution = nullptr;
  std::string sprite_share_ios;
  std::string sprite_share_android;
  engine::GameObject* gameobject_share_icon = nullptr;
  engine::Button* button = nullptr;

  void start() override;

  // `name` points into the server link's scratch memory: it is copied.
  virtual void add_node(std::uint32_t rank, std::uint32_t myrank, std::string_view name, std::uint32_t point);
  virtual void add_node_peripheral(std::uint32_t rank, std::uint32_t myrank, std::string_view name,
                                   std::uint32_t point);
  virtual void move();
  void on_exit();
  void on_share();

 private:
  void stop_drift_at_own_row(engine::Body2D& body);

  int own_row_index_ = -1;  // the own row in the peripheral list, -1 before it came
  // The scene's band for the drift, kept before the first answer narrows it.
  std::optional<std::pair<float, float>> drift_band_;
};

}  // namespace poromina
