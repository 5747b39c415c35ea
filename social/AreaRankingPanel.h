#pragma once
// The prefecture and country panels are alike: the player's own area in the
// panel's line, then one row per area in the server's order. They differ in
// names, child names and the names' font size.

#include <cstdint>
#include <string>

namespace poromina::engine {
class Engine;
class GameObject;
struct Template;
}  // namespace poromina::engine

namespace poromina::area_panel {

struct Layout {
  const char* rank_child;  // "TextPrefectureRank" or "TextCountryRank"
  const char* name_child;
  int name_font_size;
  std::string (*name_jp)(std::int16_t);
  std::string (*name_en)(std::int16_t);
};

std::string area_name(const engine::Engine& engine, const Layout& layout, std::int16_t code);
void show_own_line(engine::GameObject& panel, const Layout& layout, std::int16_t rank, std::int16_t code,
                   std::uint32_t point);
void add_row(engine::Engine& engine, const Layout& layout, const engine::Template* node, engine::GameObject* content,
             std::int16_t rank, std::int16_t code, std::int16_t own_code, std::uint32_t point);

}  // namespace poromina::area_panel
