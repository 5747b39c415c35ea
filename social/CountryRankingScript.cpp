/*
 * Drives the country ranking panel from opening to closing. start prepares the labels, claims the
 * game scene and asks the server link for the ranking; my_country_point and add_node write the
 * figures they are given through the shared area_panel code. on_exit and on_share work with the
 * scene claimed in start.
 */
#include "social/CountryRankingScript.h"

#include "common/Constants.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"
#include "social/AreaRankingPanel.h"
#include "social/RankingRows.h"
#include "startscene/CountryScript.h"

namespace poromina {
namespace {

// Filled by position: the two name functions have the same type, so swapping them would compile
// and swap the languages.
const area_panel::Layout kLayout{"TextCountryRank", "TextCountryName", 20, &CountryScript::get_country_jp,
                                 &CountryScript::get_country_en};
constexpr engine::Vec3 kButtonOutsideJapan{-70.0f, -616.0f, 0.0f};

}  // namespace

void CountryRankingScript::start() {
  instance = &SingletonScript::Instance(engine());
  ranking_rows::set_english_title(game_object(), "Country Ranking");
  ranking_rows::set_english_text(game_object(), "ButtonBar/ButtonShare/Text", "Share");
  ranking_rows::set_english_text(game_object(), "ButtonExit/Text", "Close");
  ranking_rows::set_english_text(game_object(), "TextHeadingOwn", "Your country");
  // Only code 1 keeps the button where it was; any other code, the initial 0 included, moves it.
  if (instance->country != 1 && button != nullptr) button->game_object().set_local_position(kButtonOutsideJapan);
  game_scene = ranking_rows::claim_game_scene(engine());
  // Without a server link no request goes out from here.
  if (instance->game_server != nullptr) instance->game_server->country_ranking_request(Constants::TOTAL);
}

void CountryRankingScript::my_country_point(std::int16_t rank, std::int16_t country, std::uint32_t point) {
  area_panel::show_own_line(game_object(), kLayout, rank, country, point);
}

void CountryRankingScript::add_node(std::int16_t rank, std::int16_t country, std::uint32_t point) {
  // Before start has set `instance`, 0 serves as the own code, so only a row with code 0 would be
  // marked.
  const std::int16_t own = instance != nullptr ? instance->country : 0;
  area_panel::add_row(engine(), kLayout, ranking_node, scroll_content, rank, country, own, point);
}

void CountryRankingScript::on_exit() { ranking_rows::close_panel(game_object(), game_scene); }

void CountryRankingScript::on_share() {
  if (game_scene != nullptr) game_scene->on_share();
}

}  // namespace poromina
