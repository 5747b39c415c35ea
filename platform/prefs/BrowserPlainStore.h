#pragma once
// The plain preference store in the page's storage: keys and values as they
// are, under their own key space (BrowserStoreKeys.h). An entry that cannot
// be read is unreadable, reported once, and left as it is.
#include "platform/prefs/BrowserWrites.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/prefs/ReportedKeys.h"

namespace poromina::platform {

class BrowserPlainStore final : public PrefsStore {
 public:
  // `writes` must outlive the store; BrowserPrefs sees to that.
  BrowserPlainStore(BrowserWrites& writes, LogSink log);

  std::vector<PrefsEntry> list() const override;

 protected:
  PrefsRead read(std::string_view key) const override;
  bool write(std::string_view key, const PrefsValue& value) override;

 private:
  BrowserWrites& writes_;
  mutable ReportedKeys reported_;
};

// The value an entry's text stands for; nullopt with `why` when it stands for none.
std::optional<PrefsValue> plain_value_of(std::string_view stored, std::string* why);

}  // namespace poromina::platform
