#pragma once
// What the browser stores share about writing: a refused write (storage full,
// or none at all in a private mode) is told once, not once a frame, and the
// game plays on with what it holds in memory.
#include <string>

#include "platform/LogSink.h"
#include "platform/prefs/BrowserStorage.h"

namespace poromina::platform {

class BrowserWrites {
 public:
  BrowserWrites(BrowserStorage& storage, LogSink log) : storage_(storage), log_(std::move(log)) {}

  BrowserStorage& storage() { return storage_; }
  const BrowserStorage& storage() const { return storage_; }
  // False (reported the first time) when the browser refused it.
  bool set(std::string_view key, std::string_view value);
  bool failed() const { return reported_; }
  // A write refused before it reached the storage; told once, as above.
  bool refuse(std::string_view why);

 private:
  BrowserStorage& storage_;
  LogSink log_;
  bool reported_ = false;
};

}  // namespace poromina::platform
