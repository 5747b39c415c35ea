#pragma once
// The platform services a game component may use besides the engine core.
// The app owns them and wires them in; a test wires what it needs.

namespace poromina::platform {

class PrefsStore;
class HttpClient;
class RewardedAdSdk;
struct Settings;

struct Services {
  PrefsStore* prefs = nullptr;         // the plain preference store
  PrefsStore* masked_prefs = nullptr;  // the masked (anti-cheat) store
  HttpClient* http = nullptr;
  const Settings* settings = nullptr;
  RewardedAdSdk* ads = nullptr;  // the advertising SDK; none means no adverts
};

}  // namespace poromina::platform
