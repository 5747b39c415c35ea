/*
 * Fills two lists of players, the top ranks and the ranks around the player's own, and lets the
 * second drift towards the own row. start() requests both lists; add_node() and
 * add_node_peripheral() append one row per call, and the latter notes where the own row lands.
 * move() relies on that note, so it belongs after the peripheral rows; without it the drift keeps
 * the limits of the scene.
 */
#include "social/RankingScript.h"

#include <algorithm>

#include "common/Constants.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Body2D.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/ListLayout.h"
#include "platform/engine/ui/RectTransform.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"
#include "social/RankingRows.h"

namespace poromina {
namespace {

// Where the button goes when the English row (one button fewer) is shown.
constexpr engine::Vec3 kButtonOutsideJapan{-209.0f, -611.0f, 0.0f};
// Upward, world units per second: the list drifts to the player's own row.
constexpr float kPeripheralDrift = 9.0f;

std::string rank_text(std::uint32_t rank) { return std::to_string(rank) + "."; }

}  // namespace

void RankingScript::start() {
  instance = &SingletonScript::Instance(engine());
  ranking_rows::set_english_title(game_object(), "Player Ranking");
  ranking_rows::set_english_text(game_object(), "ButtonBar/ButtonShare/Text", "Share");
  ranking_rows::set_english_text(game_object(), "ButtonExit/Text", "Close");
  ranking_rows::set_english_text(game_object(), "TextHeadingTop", "Top players");
  ranking_rows::set_english_text(game_object(), "TextHeadingPeripheral", "Around your rank");
  // Goes by the stored country, not by the phone's language as the labels above do; 1 is Japan.
  if (instance->country != 1 && button != nullptr) button->game_object().set_local_position(kButtonOutsideJapan);
  game_scene = ranking_rows::claim_game_scene(engine());
  if (GameServerScript* link = instance->game_server) {
    link->ranking_request(Constants::TOTAL);
    link->ranking_request(Constants::PERIPHERAL);
  }
}

void RankingScript::add_node(std::uint32_t rank, std::uint32_t myrank, std::string_view name, std::uint32_t point) {
  ranking_rows::Row row{.rank = rank_text(rank),
                        .name = std::string(name),
                        .point = ranking_rows::points_text(engine(), point),
                        .own = myrank == rank};
  // Ranks 1 to 3 show a crown instead of a number: rank 2 leaves the rank text to the template and
  // activates "ImageCrown2", while rank 4 shows "4." and no crown.
  const bool crowned = rank >= 1 && rank <= 3;
  if (crowned) row.rank.clear();  // the crown stands for the number
  engine::GameObject* copy = ranking_rows::add_row(engine(), ranking_node, scroll_content_top, row);
  if (copy == nullptr || !crowned) return;
  if (engine::GameObject* crown = copy->find_child("ImageCrown" + std::to_string(rank))) crown->set_active(true);
}

void RankingScript::add_node_peripheral(std::uint32_t rank, std::uint32_t myrank, std::string_view name,
                                        std::uint32_t point) {
  const ranking_rows::Row row{.rank = rank_text(rank),
                              .name = std::string(name),
                              .point = ranking_rows::points_text(engine(), point),
                              .own = myrank == rank};
  // Counted before the row is attached, so the count equals the index the row is about to get:
  // with four rows in the list, the own row becomes index 4.
  if (row.own && scroll_content_peripheral != nullptr) own_row_index_ = static_cast<int>(scroll_content_peripheral->child_count());
  ranking_rows::add_row(engine(), ranking_node_peripheral, scroll_content_peripheral, row);
}

void RankingScript::move() {
  if (scroll_content_peripheral == nullptr) return;
  auto* body = scroll_content_peripheral->get_component<engine::Body2D>();
  if (body == nullptr) return;
  // The limits are set before the velocity, so the list never starts moving under a band that is
  // too long.
  stop_drift_at_own_row(*body);
  body->set_velocity({0.0f, kPeripheralDrift});
}

void RankingScript::stop_drift_at_own_row(engine::Body2D& body) {
  // The scene's limit is the longest drift; a player near the top has the
  // own row higher in the list, and the drift stops with it in the middle.
  const auto* layout = scroll_content_peripheral->get_component<engine::ListLayout>();
  const engine::GameObject* view = scroll_content_peripheral->parent();
  const auto* view_rect = view != nullptr ? view->get_component<engine::RectTransform>() : nullptr;
  // If the layout, the view or the own row is not known, the limits stay as they are.
  if (layout == nullptr || view_rect == nullptr || own_row_index_ < 0) return;
  // Read from the body just once: set_y_limits() below changes the band, and a second call that
  // measured it afresh would take the shortened drift for the longest one.
  if (!drift_band_) drift_band_ = std::pair{body.min_y(), body.max_y()};
  const float start = drift_band_->first;
  // Kept at 0 or above, because std::clamp has undefined behaviour when its upper bound is below
  // the lower one.
  const float longest = std::max(0.0f, drift_band_->second - start);
  // The distance down to the own row, less half of the view height that a row leaves free. With a
  // spacing of 100 and a view 500 high, index 6 gives 600 - 200 = 400, which puts the row in the
  // middle. Index 1 gives 100 - 200 = -100, which is clamped to 0, so a row near the top causes no
  // drift.
  const float centred = static_cast<float>(own_row_index_) * layout->spacing() - (view_rect->size().y - layout->spacing()) / 2.0f;
  body.set_y_limits(start, start + std::clamp(centred, 0.0f, longest));
}

void RankingScript::on_exit() { ranking_rows::close_panel(game_object(), game_scene); }

void RankingScript::on_share() {
  if (game_scene != nullptr) game_scene->on_share();
}

}  // namespace poromina
