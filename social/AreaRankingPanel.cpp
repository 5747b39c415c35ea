/*
 * Writes ranking figures into a panel and keeps no state between calls. show_own_line fills labels
 * that already exist in the panel, while add_row packs the same three texts into a Row for
 * ranking_rows to build. Both take the name from area_name and the size from the layout, so the
 * own line and the rows agree.
 */
#include "social/AreaRankingPanel.h"

#include "platform/engine/Engine.h"
#include "platform/engine/ui/Text.h"
#include "social/RankingRows.h"

namespace poromina::area_panel {
namespace {

// A missing child, or one without a Text, is skipped silently, so a renamed child shows up as a
// label that never changes. Size 0 keeps the label's font size.
void set_text(engine::GameObject& panel, std::string_view child, std::string text, int font_size = 0) {
  engine::GameObject* found = panel.find_child(child);
  engine::Text* label = found != nullptr ? found->get_component<engine::Text>() : nullptr;
  if (label == nullptr) return;
  label->set_text(std::move(text));
  if (font_size > 0) label->set_font_size(font_size);
}

}  // namespace

std::string area_name(const engine::Engine& engine, const Layout& layout, std::int16_t code) {
  return engine.is_japanese() ? layout.name_jp(code) : layout.name_en(code);
}

void show_own_line(engine::GameObject& panel, const Layout& layout, std::int16_t rank, std::int16_t code,
                   std::uint32_t point) {
  engine::Engine& engine = panel.engine();
  set_text(panel, layout.rank_child, std::to_string(rank) + ".");
  set_text(panel, layout.name_child, area_name(engine, layout, code), layout.name_font_size);
  set_text(panel, "TextPointNum", ranking_rows::points_text(engine, point));
}

void add_row(engine::Engine& engine, const Layout& layout, const engine::Template* node, engine::GameObject* content,
             std::int16_t rank, std::int16_t code, std::int16_t own_code, std::uint32_t point) {
  // The own row is found by area code, not by rank, so equal ranks do not matter. Rank 3 is shown
  // as "3.".
  const ranking_rows::Row row{.rank = std::to_string(rank) + ".",
                              .name = area_name(engine, layout, code),
                              .point = ranking_rows::points_text(engine, point),
                              .own = code == own_code,
                              .name_font_size = layout.name_font_size};
  ranking_rows::add_row(engine, node, content, row);
}

}  // namespace poromina::area_panel
