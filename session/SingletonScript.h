#pragma once
// The one session object of an app run: the player's identity and settings,
// the lap, the god gauge and its limits, the scene status, the rewarded
// video state and the server link. Created on the first use of Instance and
// kept across every scene load until the app ends.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/Masked.h"
#include "common/Status.h"
#include "platform/ads/RewardedVideoAd.h"
#include "platform/engine/Component.h"
#include "platform/engine/Task.h"

namespace poromina {

namespace engine {
class Engine;
}
namespace platform {
class PrefsKeeper;
}
class GameServerScript;
class LegacyValues;
class MainThreadHandOver;

class SingletonScript : public engine::Component {
 public:
  SingletonScript();
  ~SingletonScript() override;

  MaskedShort CLIENT_VERSION;
  bool TEST_MODE = false;
  static SingletonScript* mInstance;
  GameServerScript* game_server = nullptr;
  std::optional<std::string> host;
  std::optional<std::string> port;
  MaskedShort current_lap;
  std::string guid;
  std::string pname;
  std::int16_t prefecture = 0;
  std::int16_t country = 0;
  std::int16_t ranking_type = 0;
  MaskedInt gauge;
  MaskedInt max_gauge;
  bool is_god_button = false;
  MaskedFloat god_time;
  MaskedFloat tap_cool_time;
  MaskedFloat thunder_cool_time;
  SCENE_STATUS sstatus = SCENE_STATUS::TRANSITION;
  std::shared_ptr<platform::RewardedVideoAd> videoAd;  // the advert flow fills it
  bool is_loaded = false;
  // The server ended the link because this player logged in elsewhere. The
  // start scene then waits for the player to choose to play here, so two
  // windows of one player do not take the session from each other for ever.
  bool replaced_elsewhere = false;

  // The session object, made in `engine` on first use.
  static SingletonScript& Instance(engine::Engine& engine);

  // Why the stored player cannot be read (both the store and its recovery
  // copy are damaged); empty normally. While it is set there is no guid and
  // the start scene shows a notice instead of connecting.
  const std::string& identity_problem() const { return identity_problem_; }
  // True when a new identity could not be stored (the storage is full,
  // read-only or missing): the player plays, but this player ends with the
  // run. The start scene says so once.
  bool identity_not_kept() const { return identity_not_kept_; }
  bool not_kept_told = false;
  // The stores hold what the player must not lose (the identity, the
  // first-run answers): into the main file and the recovery copy.
  void save_progress();

  void awake() override;   // creation
  void start() override;   // first activation
  void update() override;  // runs the advertising SDK's events handed over since the last frame
  void on_destroy() override;

  // The rewarded video advert (SingletonScriptAds.cpp). The handlers run on
  // the main thread; the SDK's own threads only hand events over.
  void CreateAndLoadVideoAd();
  void pushAds();
  void HandleVideoAdLoaded();
  void HandleVideoAdFailedToLoad(const platform::AdError& error);
  void HandleVideoAdFailedToShow(const platform::AdError& error);
  void HandleUserEarnedReward(const platform::AdReward& reward);
  void HandleVideoAdClosed();
  engine::Task _waitConnectReward();

  // The native link's entry points. Strings go as NUL-terminated UTF-8, an
  // unset one as null; a bool is the library's non-zero result.
  static bool network_init(int slot, const std::optional<std::string>& guid, const std::optional<std::string>& name,
                           int version);
  static void network_close(int slot);
  static void network_setname(int slot, const std::optional<std::string>& name);
  static bool network_start(int slot, const std::optional<std::string>& host, const std::optional<std::string>& port);
  static void network_stop(int slot);
  static bool network_resume(int slot, const std::optional<std::string>& host, const std::optional<std::string>& port);
  static void network_pause(int slot);
  static int network_recv(int slot, std::uint8_t* buffer, int capacity);
  static int network_info(int slot);
  static int network_send(int slot, const std::uint8_t* buffer, int length);
  static int network_forced_heartbeat(int slot);
  static std::int64_t network_get_rtt(int slot);
  // The reason of the BYE with which the server ended the last link, or -1.
  static int network_server_bye(int slot);

 private:
  void apply_tunable_settings();
  void load_identity();
  void refuse_identity(const std::string& reason);
  void trace_store_notes(const platform::PrefsKeeper& keeper);
  void load_carried_over_state();
  void make_new_identity();
  void carry_over_legacy_state(const std::string& stored_guid);
  void mend_carried_over_flag();
  void carry_over_values(LegacyValues& legacy, std::optional<std::string> legacy_guid);
  void load_plain_settings();
  void create_server_link();
  void mark_carried_over();
  void store_identity_int(const char* key, int value);
  void store_identity_string(const char* key, const std::string& value);
  platform::RewardedVideoAdEvents handed_over_ad_events();
  void trace_ad(const char* what);

  std::shared_ptr<MainThreadHandOver> ad_events_;
  std::string identity_problem_;
  bool identity_not_kept_ = false;
  static bool is_repeated_recv_failure(int result);

  // A failing link answers every poll with the same result; the trace gets
  // it once, until the result changes.
  int last_recv_failure_ = 0;
};

}  // namespace poromina
