/*
 * Keeps preferences in an ordered map in memory, with read(), write() and list() each holding one
 * mutex throughout, so no call sees a half-made change.
 */
#include "platform/prefs/MemoryPrefsStore.h"

#include <utility>

namespace poromina::platform {

MemoryPrefsStore::MemoryPrefsStore(LogSink log) : PrefsStore(std::move(log)) {}

std::vector<PrefsEntry> MemoryPrefsStore::list() const {
  const std::lock_guard lock(mutex_);
  std::vector<PrefsEntry> entries;
  entries.reserve(entries_.size());
  for (const auto& [key, value] : entries_) entries.push_back(PrefsEntry{key, value});
  return entries;
}

PrefsRead MemoryPrefsStore::read(std::string_view key) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return PrefsRead::absent();
  return PrefsRead::found(found->second);
}

bool MemoryPrefsStore::write(std::string_view key, const PrefsValue& value) {
  const std::lock_guard lock(mutex_);
  // An existing key gets its value replaced, even by one of another type.
  entries_.insert_or_assign(std::string(key), value);
  return true;
}

}  // namespace poromina::platform
