/*
 * Fills the prefecture ranking panel from the server's answers. start() puts in the English
 * labels, raises the game scene's panel flag and then sends the request; my_prefecture_point() and
 * add_node() each pass on one answer, and both use the same layout so that names and labels agree.
 * on_exit() lowers the flag again and destroys the panel.
 */
#include "social/PrefectureRankingScript.h"

#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"
#include "social/AreaRankingPanel.h"
#include "social/RankingRows.h"
#include "startscene/PrefecturesScript.h"

namespace poromina {
namespace {

const area_panel::Layout kLayout{"TextPrefectureRank", "TextPrefectureName", 25, &PrefecturesScript::get_prefecture_jp,
                                 &PrefecturesScript::get_prefecture_en};

}  // namespace

void PrefectureRankingScript::start() {
  instance = &SingletonScript::Instance(engine());
  ranking_rows::set_english_title(game_object(), "Prefecture Ranking");
  ranking_rows::set_english_text(game_object(), "ButtonBar/ButtonShare/Text", "Share");
  ranking_rows::set_english_text(game_object(), "ButtonExit/Text", "Close");
  ranking_rows::set_english_text(game_object(), "TextHeadingOwn", "Your prefecture");
  game_scene = ranking_rows::claim_game_scene(engine());
  // Without a server link no request goes out, and the panel still opens.
  if (instance->game_server != nullptr) instance->game_server->prefecture_ranking_request(instance->ranking_type);
}

void PrefectureRankingScript::my_prefecture_point(std::int16_t rank, std::int16_t prefecture, std::uint32_t point) {
  area_panel::show_own_line(game_object(), kLayout, rank, prefecture, point);
}

void PrefectureRankingScript::add_node(std::int16_t rank, std::int16_t prefecture, std::uint32_t point) {
  // Before start() has run, instance is null; 0 then stands for the own prefecture, a number that
  // no prefecture has, since they begin at 1.
  const std::int16_t own = instance != nullptr ? instance->prefecture : 0;
  area_panel::add_row(engine(), kLayout, ranking_node, scroll_content, rank, prefecture, own, point);
}

void PrefectureRankingScript::on_exit() { ranking_rows::close_panel(game_object(), game_scene); }

void PrefectureRankingScript::on_share() {
  // game_scene is null outside the game scene, and sharing then does nothing.
  if (game_scene != nullptr) game_scene->on_share();
}

}  // namespace poromina
