#pragma once
// The player's preference stores in the browser, plain and masked, and what
// keeps them (none for stores in memory).

#include <memory>
#include <string>

#include "platform/LogSink.h"
#include "platform/prefs/PrefsKeeper.h"
#include "platform/prefs/PrefsStore.h"

namespace poromina::app {

class WebStores {
 public:
  virtual ~WebStores() = default;
  virtual platform::PrefsStore& prefs() = 0;
  virtual platform::PrefsStore& masked() = 0;
  virtual platform::PrefsKeeper* keeper() = 0;
};

// Null with `why` when the browser's storage cannot be opened.
std::unique_ptr<WebStores> open_web_stores(platform::LogSink log, std::string* why);

}  // namespace poromina::app
