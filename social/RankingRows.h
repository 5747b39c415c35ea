#pragma once
// What the three ranking panels share: the point suffix, filling a row copy,
// the panel's opening and closing steps.

#include <string>
#include <string_view>

namespace poromina::engine {
class Engine;
class GameObject;
struct Template;
}  // namespace poromina::engine

namespace poromina {

class GameSceneScript;

namespace ranking_rows {

// " 匹" in Japanese, one space in any other language.
std::string_view point_suffix(const engine::Engine& engine);
std::string points_text(const engine::Engine& engine, std::uint32_t point);

struct Row {
  std::string rank;  // empty: keep the template's text
  std::string name;
  std::string point;
  bool own = false;  // the player's own row is red
  int name_font_size = 0;  // 0: keep the template's size
};

// A copy of `node` with the row's texts, attached as the last child of
// `content`; null when there is no template.
engine::GameObject* add_row(engine::Engine& engine, const engine::Template* node, engine::GameObject* content,
                            const Row& row);

// The English title when the phone is not Japanese.
void set_english_title(engine::GameObject& panel, std::string title);
// Any other named label of the panel (the lists' headings), likewise.
void set_english_text(engine::GameObject& panel, std::string_view child, std::string text);
// "GameSceneObject"'s controller, with its panel flag set again; null outside the game scene.
GameSceneScript* claim_game_scene(engine::Engine& engine);
// The panel's exit: the close sound, the flag cleared, the panel and its rows gone.
void close_panel(engine::GameObject& panel, GameSceneScript* game_scene);

}  // namespace ranking_rows
}  // namespace poromina
