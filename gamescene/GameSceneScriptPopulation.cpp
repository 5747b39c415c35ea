// Goblin spawning, the synchronisation with the server every 3 seconds, the
// population report, the smoothing of the shown population and rank, and
// keeping the gauge when the app leaves.

#include <algorithm>
#include <limits>

#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Text.h"
#include "platform/prefs/PrefsStore.h"
#include "serverlink/GameServerScript.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

constexpr float kSynchronisationSeconds = 3.0f;
constexpr float kSpawnAboveBottom = 0.5f;
constexpr std::int16_t kLastLap = 9;
// Gaps up to this close slowly, one step every kSlowStepFrames frames.
constexpr std::int32_t kSlowGap = 24;
constexpr std::int16_t kSlowStepFrames = 12;

}  // namespace

void GameSceneScript::enemy_generation(int num) {
  if (goblin == nullptr) {
    if (num > 0) engine().log("game scene: no goblin template");
    return;
  }
  for (int i = 0; i < num; ++i) {
    engine::GameObject& copy = engine().instantiate(*goblin);
    copy.set_name(goblin->name);
    // x first, then y: a seeded run places every goblin the same way.
    const float x = engine().random().range_float(map_x_min, map_x_max);
    const float y = engine().random().range_float(map_y_min + kSpawnAboveBottom, map_y_max);
    copy.set_world_position({x, y, 0.0f});
  }
}

engine::Task GameSceneScript::population_synchronizing() {
  for (;;) {
    GameServerScript* link = instance->game_server;
    if (link != nullptr) {
      link->population_request();
      link->login_num_request();
      // Kept unless the report went out: a cycle while the link is down must not lose kills.
      report_stock();
      if (population_stock == 0 && stock_in_store_ != 0) keep_stock();  // the kept kills went out
    }
    chat_current_time = chat_current_time + 1;
    co_await engine::wait_seconds(kSynchronisationSeconds);
  }
}

void GameSceneScript::count_kill() {
  if (population_client != 0) --population_client;
  // A full stock stays full: a wrap to a negative count would be refused by the server.
  if (population_stock < std::numeric_limits<std::int16_t>::max()) ++population_stock;
  ++total_point_client;
}

void GameSceneScript::recv_population(std::uint64_t p, std::uint32_t total_point, std::uint32_t total_rank,
                                      std::int16_t lap) {
  population_server = p;
  if (population_client == 0) population_client = p;
  if (total_point_client < total_point) {
    total_point_client = total_point;
    if (text_total_point != nullptr) text_total_point->set_text(std::to_string(total_point));
  }
  total_rank_server = total_rank;
  if (total_rank_client == 0) total_rank_client = total_rank;

  const std::int16_t old = instance->current_lap;
  if (lap > kLastLap || old >= lap) return;
  instance->current_lap = lap;
  if (old == 0) {
    // A new player joins the server's lap without the end scene.
    if (platform::PrefsStore* masked = engine().services().masked_prefs) masked->set_int(keys::kLap, lap);
    return;
  }
  instance->sstatus = SCENE_STATUS::TRANSITION;
  engine().load_scene("endscene");
}

void GameSceneScript::population_smoothing() {
  if (population_client <= population_server) return;
  const auto g = static_cast<std::int32_t>(static_cast<std::uint32_t>(population_client - population_server));
  if (g <= kSlowGap) {
    if (population_criteria >= kSlowStepFrames - 1) {
      --population_client;
      population_criteria = 0;
    } else {
      ++population_criteria;
    }
    return;
  }
  if (FRAME_RATE <= g) {
    population_client -= static_cast<std::uint64_t>(g / FRAME_RATE);
  } else {
    --population_client;
  }
}

void GameSceneScript::rank_smoothing() {
  const std::uint32_t rs = total_rank_server;
  std::uint32_t rc = total_rank_client;
  if (rs == rc) return;
  if (rs < rc) {
    const auto g = static_cast<std::int32_t>(rc - rs);
    rc -= g < FRAME_RATE ? 1u : static_cast<std::uint32_t>(g / FRAME_RATE);
  } else {
    const auto g = static_cast<std::int32_t>(rs - rc);
    rc += g < FRAME_RATE ? 1u : static_cast<std::uint32_t>(g / FRAME_RATE);
  }
  total_rank_client = rc;
}

void GameSceneScript::store_gauge() {
  if (platform::PrefsStore* masked = engine().services().masked_prefs) masked->set_int(keys::kGauge, instance->gauge);
}

void GameSceneScript::report_stock() {
  GameServerScript* link = instance->game_server;
  const std::int16_t stock = population_stock;
  if (link == nullptr || stock <= 0) return;
  if (link->send_extermination(stock, instance->prefecture, instance->country) >= 0) population_stock = 0;
}

void GameSceneScript::keep_stock() {
  const std::int16_t stock = population_stock;
  if (stock == stock_in_store_) return;
  platform::PrefsStore* masked = engine().services().masked_prefs;
  if (masked == nullptr) return;
  if (masked->set_int(keys::kUnreportedKills, stock)) {
    stock_in_store_ = stock;
  } else {
    engine().log("game scene: could not keep " + std::to_string(stock) + " unreported kills");
  }
}

// Kills an earlier scene (or run) could not report join this scene's stock;
// the store keeps them until they have gone out.
void GameSceneScript::take_kept_stock() {
  const platform::PrefsStore* masked = engine().services().masked_prefs;
  if (masked == nullptr) return;
  const int kept = masked->get_int(keys::kUnreportedKills, 0);
  if (kept <= 0) return;
  const auto bounded = static_cast<std::int16_t>(std::min(kept, int{std::numeric_limits<std::int16_t>::max()}));
  population_stock = bounded;
  stock_in_store_ = bounded;
}

// The stock goes out before the link goes quiet (the link sends what is
// queued before its goodbye); what cannot go out is kept.
void GameSceneScript::on_application_pause(bool pauseStatus) {
  if (!pauseStatus) return;
  report_stock();
  keep_stock();
  store_gauge();
}

void GameSceneScript::on_application_quit() {
  store_gauge();
  report_stock();
  keep_stock();
  if (instance->game_server != nullptr) SingletonScript::network_stop(instance->game_server->SERVER_ID);
}

void GameSceneScript::on_destroy() { keep_stock(); }

}  // namespace poromina
