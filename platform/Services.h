#pragma once
// The platform services a game component may use besides the engine core.
// The app owns them and wires them in; a test wires what it needs.

namespace poromina::engine {
class Clock;
}

namespace poromina::platform {

class PrefsKeeper;
class PrefsStore;
class HttpClient;
class RewardedAdSdk;
struct Settings;

struct Services {
  PrefsStore* prefs = nullptr;         // the plain preference store
  PrefsStore* masked_prefs = nullptr;  // the masked (anti-cheat) store
  PrefsKeeper* prefs_keeper = nullptr;  // the files behind both stores; none for memory stores
  HttpClient* http = nullptr;
  const Settings* settings = nullptr;
  RewardedAdSdk* ads = nullptr;  // the advertising SDK; none means no adverts
  // The clock the speed-hack detector holds game time against. Null: the
  // machine's boot clock. A run on a virtual clock sets that clock here.
  const engine::Clock* monotonic_clock = nullptr;
};

}  // namespace poromina::platform
