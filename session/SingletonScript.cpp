#include "session/SingletonScript.h"

#include <cassert>

#include "common/DebugLogScript.h"
#include "platform/ads/RewardedVideoAd.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/PrefsKeeper.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/settings/Settings.h"
#include "serverlink/GameServerScript.h"
#include "session/Guid.h"
#include "session/LegacyValues.h"
#include "session/MainThreadHandOver.h"
#include "session/PersistedKeys.h"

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
      thunder_cool_time(0.1f),
      ad_events_(std::make_shared<MainThreadHandOver>()) {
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
  apply_tunable_settings();
  const platform::PrefsKeeper* keeper = engine().services().prefs_keeper;
  if (keeper != nullptr) trace_store_notes(*keeper);
  if (keeper != nullptr && !keeper->unreadable_reason().empty()) {
    refuse_identity(keeper->unreadable_reason());
  } else {
    load_identity();
  }
  load_plain_settings();
  ranking_type = 1;  // TOTAL
  create_server_link();
  engine().keep_across_scenes(game_object());
}

// The god gauge's limits are the operator's to tune; the defaults stand without settings.
void SingletonScript::apply_tunable_settings() {
  const platform::Settings* settings = engine().services().settings;
  if (settings == nullptr) return;
  max_gauge = static_cast<int>(settings->max_gauge);
  god_time = static_cast<float>(settings->god_time_seconds);
}

// An identity that cannot be read is not an absent one: a new guid would
// make the player a stranger to the server, and a write would bury the old.
void SingletonScript::load_identity() {
  const platform::PrefsStore& masked = *engine().services().masked_prefs;
  const platform::PrefsRead stored = masked.lookup(keys::kGuid);
  if (stored.is_unreadable()) {
    refuse_identity("the stored identity cannot be read (" + stored.reason + ")");
    return;
  }
  const auto* stored_text = stored.is_found() ? std::get_if<std::string>(&stored.value) : nullptr;
  const std::string stored_guid = stored_text != nullptr ? *stored_text : std::string();
  if (masked.get_int(keys::kUpdateVersion11Flag, 0) != 0) {
    load_carried_over_state();
  } else {
    carry_over_legacy_state(stored_guid);
  }
  if (masked.get_string(keys::kGuid, "") == guid) save_progress();
}

void SingletonScript::refuse_identity(const std::string& reason) {
  identity_problem_ = reason;
  engine().log("session: the player's identity cannot be read, and no new one is made: " + reason);
}

void SingletonScript::trace_store_notes(const platform::PrefsKeeper& keeper) {
  if (keeper.notes().empty() && !keeper.read_only()) return;
  engine().trace().emit("prefs", {{"notes", keeper.notes()},
                                  {"read_only", keeper.read_only()},
                                  {"unreadable", keeper.unreadable_reason()}});
}

void SingletonScript::save_progress() {
  if (platform::PrefsKeeper* keeper = engine().services().prefs_keeper) keeper->save_point();
}

void SingletonScript::load_carried_over_state() {
  platform::PrefsStore& masked = *engine().services().masked_prefs;
  current_lap = low16(masked.get_int(keys::kLap, 0));
  gauge = masked.get_int(keys::kGauge, 0);
  guid = masked.get_string(keys::kGuid, "");
  if (guid.empty()) make_new_identity();
}

void SingletonScript::make_new_identity() {
  guid = new_guid_text();
  if (!engine().services().masked_prefs->set_string(keys::kGuid, guid)) {
    identity_not_kept_ = true;
    engine().log("session: could not store \"guid\": this player is not kept beyond this run");
  }
  gauge = kNewIdentityGauge;
  store_identity_int(keys::kGauge, kNewIdentityGauge);
}

// The flag is unset: the first start of this version, or one whose flag was
// lost or could not be written, or one that had no key for the legacy values.
void SingletonScript::carry_over_legacy_state(const std::string& stored_guid) {
  const platform::Settings* settings = engine().services().settings;
  LegacyValues legacy(*engine().services().prefs, settings != nullptr ? settings->legacy_key_file : "",
                      [this](std::string_view line) { engine().log(line); });
  if (!legacy.has_any({keys::kLap, keys::kGauge, keys::kGuid})) {
    if (stored_guid.empty()) {
      carry_over_values(legacy, std::nullopt);
    } else {
      mend_carried_over_flag();
    }
    return;
  }
  if (!legacy.can_decode()) {
    // The flag stays unset, so a start that finds the key carries them over.
    load_carried_over_state();
    return;
  }
  std::optional<std::string> legacy_guid = legacy.read_guid(keys::kGuid);
  if (!stored_guid.empty() && (!legacy_guid || *legacy_guid == stored_guid)) {
    mend_carried_over_flag();
    return;
  }
  if (!stored_guid.empty()) {
    engine().log("session: the earlier version's identity replaces " + stored_guid +
                 ", made while its legacy values could not be read");
  }
  carry_over_values(legacy, std::move(legacy_guid));
}

// Carried over before (or nothing to carry): only the flag is missing.
void SingletonScript::mend_carried_over_flag() {
  load_carried_over_state();
  mark_carried_over();
}

// A legacy value that is absent or unreadable leaves a masked value stored
// earlier (by a run whose identity write failed) as it is.
void SingletonScript::carry_over_values(LegacyValues& legacy, std::optional<std::string> legacy_guid) {
  platform::PrefsStore& masked = *engine().services().masked_prefs;
  current_lap = low16(legacy.read_int(keys::kLap).value_or(masked.get_int(keys::kLap, 0)));
  store_identity_int(keys::kLap, current_lap);
  gauge = legacy.read_int(keys::kGauge).value_or(masked.get_int(keys::kGauge, 0));
  store_identity_int(keys::kGauge, gauge);
  guid = legacy_guid.value_or("");
  if (guid.empty()) {
    make_new_identity();
  } else if (!engine().services().masked_prefs->set_string(keys::kGuid, guid)) {
    identity_not_kept_ = true;
    engine().log("session: could not store \"guid\": this player is not kept beyond this run");
  }
  mark_carried_over();
}

void SingletonScript::mark_carried_over() { store_identity_int(keys::kUpdateVersion11Flag, 1); }

// The player keeps playing on what is in memory; the line says why the next
// start may not find it.
void SingletonScript::store_identity_int(const char* key, int value) {
  if (!engine().services().masked_prefs->set_int(key, value)) {
    engine().log(std::string("session: could not store \"") + key + "\"");
  }
}

void SingletonScript::store_identity_string(const char* key, const std::string& value) {
  if (!engine().services().masked_prefs->set_string(key, value)) {
    engine().log(std::string("session: could not store \"") + key + "\"");
  }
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
  // Neither result is looked at; the desktop platform has no initialiser of its own.
  if (platform::RewardedAdSdk* ads = engine().services().ads) ads->initialize([] {});
}

void SingletonScript::update() { ad_events_->run_pending(); }

void SingletonScript::on_destroy() {
  if (mInstance == this) mInstance = nullptr;
}

}  // namespace poromina
