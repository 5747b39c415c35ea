#pragma once
// The prefecture ranking panel on "PanelPrefecture": the player's own
// prefecture line, then the ranked rows.

#include <cstdint>

#include "platform/engine/Component.h"

namespace poromina {

namespace engine {
class GameObject;
struct Template;
}  // namespace engine

class GameSceneScript;
class SingletonScript;

class PrefectureRankingScript : public engine::Component {
 public:
  SingletonScript* instance = nullptr;
  GameSceneScript* game_scene = nullptr;
  engine::GameObject* scroll_content = nullptr;
  const engine::Template* ranking_node = nullptr;

  void start() override;

  virtual void my_prefecture_point(std::int16_t rank, std::int16_t prefecture, std::uint32_t point);
  virtual void add_node(std::int16_t rank, std::int16_t prefecture, std::uint32_t point);
  void on_exit();
  void on_share();
};

}  // namespace poromina
