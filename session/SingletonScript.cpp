#include "session/SingletonScript.h"

#include <cassert>

#include "common/DebugLogScript.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/PrefsStore.h"
#include "serverlink/GameServerScript.h"
#include "session/Guid.h"
#include "session/PersistedKeys.h"
#include "session/ZDatabase.h"

namespace poromina {

SingletonScript* SingletonScript::mInstance = nullptr;

namespace {

// Stores hold 32-bit integers; the lap, prefecture and country are 16-bit.
std::int16_t low16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)); }

constexpr int kNewIdentityGauge = 1300;

}  // namespace

SingletonScript::SingletonScript()
    : CLIENT_VERSION(11),
      current_lap(0),
      gauge(0),
      max_gauge(1400),
      god_time(25.0f),
      tap_cool_time(0.02f),
      thunder_cool_time(0.1f) {
  DebugLogScript::game_log("SingletonScript: construction");
}

SingletonScript::~SingletonScript() {
  if (mInstance == this) mInstance = nullptr;
}

SingletonScript& SingletonScript::Instance(engine::Engine& engine) {
  if (mInstance == nullptr) {
    engine::GameObject& object = engine.create_object("SingletonScript");
    // add_component runs the creation steps at once.
    mInstance = &object.add_component<SingletonScript>();
  }
  return *mInstance;
}

void SingletonScript::awake() {
  DebugLogScript::game_log("SingletonScript: creation");
  platform::PrefsStore& masked = *engine().services().masked_prefs;
  if (masked.get_int(keys::kUpdateVersion11Flag, 0) != 0) {
    load_carried_over_state();
  } else {
    carry_over_legacy_state();
  }
  load_plain_settings();
  ranking_type = 1;  // TOTAL
  create_server_link();
  engine().keep_across_scenes(game_object());
}

void SingletonScript::load_carried_over_state() {
  platform::PrefsStore& masked = *engine().services().masked_prefs;
  current_lap = low16(masked.get_int(keys::kLap, 0));
  gauge = masked.get_int(keys::kGauge, 0);
  guid = masked.get_string(keys::kGuid, "");
  if (guid.empty()) {
    guid = new_guid_text();
    masked.set_string(keys::kGuid, guid);
    gauge = kNewIdentityGauge;
    masked.set_int(keys::kGauge, kNewIdentityGauge);
  }
}

void SingletonScript::carry_over_legacy_state() {
  platform::PrefsStore& masked = *engine().services().masked_prefs;
  const platform::PrefsStore& plain = *engine().services().prefs;
  current_lap = low16(ZDatabase::ReadEncInt(plain, keys::kLap, 0));
  masked.set_int(keys::kLap, current_lap);
  gauge = ZDatabase::ReadEncInt(plain, keys::kGauge, 0);
  masked.set_int(keys::kGauge, gauge);
  guid = ZDatabase::ReadEncString(plain, keys::kGuid);
  if (guid.empty()) {
    guid = new_guid_text();
    gauge = kNewIdentityGauge;
    masked.set_int(keys::kGauge, kNewIdentityGauge);
  }
  masked.set_string(keys::kGuid, guid);
  masked.set_int(keys::kUpdateVersion11Flag, 1);
}

void SingletonScript::load_plain_settings() {
  const platform::PrefsStore& plain = *engine().services().prefs;
  pname = plain.get_string(keys::kName, "");
  prefecture = low16(plain.get_int(keys::kPrefecture, 0));
  country = low16(plain.get_int(keys::kCountry, 0));
}

void SingletonScript::create_server_link() {
  engine::GameObject& link_object = engine().create_object("GameServerScript");
  engine().keep_across_scenes(link_object);
  game_server = &link_object.add_component<GameServerScript>();
}

void SingletonScript::start() {
  DebugLogScript::game_log("SingletonScript: first activation");
  // The advertising SDK and the app platform initialiser are started here
  // once they exist; neither result is looked at.
}

void SingletonScript::on_destroy() {
  if (mInstance == this) mInstance = nullptr;
}

}  // namespace poromina
