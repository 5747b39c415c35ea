/*
 * Funnels the stores' writes through one place, where the first refusal is logged and later ones
 * just return false.
 */
#include "platform/prefs/BrowserWrites.h"

namespace poromina::platform {

bool BrowserWrites::set(std::string_view key, std::string_view value) {
  if (storage_.available() && storage_.set(key, value)) return true;
  return refuse(storage_.available() ? "the browser's storage is full; progress from now on may not be kept"
                                     : "the browser keeps no storage for this page; progress cannot be saved");
}

bool BrowserWrites::refuse(std::string_view why) {
  if (!reported_ && log_) log_("prefs: " + std::string(why));
  // One flag serves all reasons: after the first refusal, a different one stays silent too.
  reported_ = true;
  return false;
}

}  // namespace poromina::platform
