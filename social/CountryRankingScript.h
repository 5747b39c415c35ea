#pragma once
// The country ranking panel on "PanelCountry": the player's own country
// line, then the ranked rows.

#include <cstdint>

#include "platform/engine/Component.h"

namespace poromina {

namespace engine {
class Button;
class GameObject;
struct Template;
}  // namespace engine

class GameSceneScript;
class SingletonScript;

class CountryRankingScript : public engine::Component {
 public:
  SingletonScript* instance = nullptr;
  GameSceneScript* game_scene = nullptr;
  engine::GameObject* scroll_content = nullptr;
  const engine::Template* ranking_node = nullptr;
  engine::Button* button = nullptr;

  void start() override;

  virtual void my_country_point(std::int16_t rank, std::int16_t country, std::uint32_t point);
  virtual void add_node(std::int16_t rank, std::int16_t country, std::uint32_t point);
  void on_exit();
  void on_share();
};

}  // namespace poromina
