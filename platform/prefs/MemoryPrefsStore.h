#pragma once
// In-memory PrefsStore with the same checks as the persistent stores, for tests
// of code that keeps preferences.
#include <map>
#include <mutex>

#include "platform/prefs/PrefsStore.h"

namespace poromina::platform {

class MemoryPrefsStore final : public PrefsStore {
 public:
  explicit MemoryPrefsStore(LogSink log = {});

  std::vector<PrefsEntry> list() const override;

 protected:
  PrefsRead read(std::string_view key) const override;
  bool write(std::string_view key, const PrefsValue& value) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, PrefsValue, std::less<>> entries_;
};

}  // namespace poromina::platform
