/*
 * Builds ranking rows from a template and carries the opening and closing steps of the panels.
 * Labels are found by child name, and a missing child or Text component is skipped silently, so a
 * template may lack some of them. claim_game_scene() and close_panel() form a pair: the caller
 * keeps the pointer from the first and hands it to the second, or the panel flag stays raised.
 */
#include "social/RankingRows.h"

#include "common/SoundScript.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Text.h"

namespace poromina::ranking_rows {
namespace {

constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

engine::Text* child_text(engine::GameObject& row, std::string_view name) {
  engine::GameObject* child = row.find_child(name);
  return child != nullptr ? child->get_component<engine::Text>() : nullptr;
}

// With red false and font_size 0 the label keeps the colour and size of the template.
void fill(engine::GameObject& row, std::string_view name, const std::string& text, bool red, int font_size = 0) {
  engine::Text* label = child_text(row, name);
  if (label == nullptr) return;
  label->set_text(text);
  if (font_size > 0) label->set_font_size(font_size);
  if (red) label->set_color(kRed);
}

}  // namespace

std::string_view point_suffix(const engine::Engine& engine) { return engine.is_japanese() ? " 匹" : " "; }

// 1200 points give "1200 匹" in Japanese and "1200 " elsewhere, with the space at the end.
std::string points_text(const engine::Engine& engine, std::uint32_t point) {
  std::string text = std::to_string(point);
  text += point_suffix(engine);
  return text;
}

engine::GameObject* add_row(engine::Engine& engine, const engine::Template* node, engine::GameObject* content,
                            const Row& row) {
  if (node == nullptr) return nullptr;
  engine::GameObject& copy = engine.instantiate(*node);
  // Attached before it is filled, so the texts are traced under the list.
  copy.set_parent(content, false);
  // An empty rank must not reach fill(), which would overwrite the template's text with nothing;
  // the own row still gets its rank label in red.
  if (!row.rank.empty()) {
    fill(copy, "TextRank", row.rank, row.own);
  } else if (row.own) {
    if (engine::Text* rank = child_text(copy, "TextRank")) rank->set_color(kRed);
  }
  fill(copy, "TextName", row.name, row.own, row.name_font_size);
  fill(copy, "TextPoint", row.point, row.own);
  return &copy;
}

void set_english_title(engine::GameObject& panel, std::string title) { set_english_text(panel, "Texttheme", std::move(title)); }

void set_english_text(engine::GameObject& panel, std::string_view child, std::string text) {
  if (panel.engine().is_japanese()) return;
  if (engine::Text* label = child_text(panel, child)) label->set_text(std::move(text));
}

GameSceneScript* claim_game_scene(engine::Engine& engine) {
  engine::GameObject* scene = engine.find("GameSceneObject");
  GameSceneScript* game_scene = scene != nullptr ? scene->get_component<GameSceneScript>() : nullptr;
  if (game_scene != nullptr) game_scene->is_panel = true;
  return game_scene;
}

void close_panel(engine::GameObject& panel, GameSceneScript* game_scene) {
  SoundScript::play_named(panel.engine(), "MenuOutSoundObject");
  if (game_scene != nullptr) game_scene->is_panel = false;
  // Comes last, because the panel is also the way to the engine for the steps above.
  panel.engine().destroy(panel);
}

}  // namespace poromina::ranking_rows
