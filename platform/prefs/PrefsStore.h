#pragma once
// A typed key-value preference store. Callers use the typed getters and
// setters; a store only supplies read/write of whole values, so key and value
// checks and the reporting of refused writes are the same for every store.
//
// Getters never fail: an absent key, an entry of another type or an entry that
// cannot be read gives the caller's default. Setters return false (and report
// to the log sink) when the write was refused or did not reach storage.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LogSink.h"
#include "platform/prefs/PrefsValue.h"

namespace poromina::platform {

class PrefsStore {
 public:
  explicit PrefsStore(LogSink log);
  virtual ~PrefsStore();
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  std::int32_t get_int(std::string_view key, std::int32_t def) const;
  float get_float(std::string_view key, float def) const;
  std::string get_string(std::string_view key, std::string_view def) const;
  bool set_int(std::string_view key, std::int32_t value);
  bool set_float(std::string_view key, float value);
  bool set_string(std::string_view key, std::string_view value);
  // True when the key holds a readable entry of any type.
  bool has_key(std::string_view key) const;

  // Untyped access, for tools that learn the type at run time.
  std::optional<PrefsValue> get_value(std::string_view key) const;
  bool set_value(std::string_view key, PrefsValue value);

  // The readable entries, sorted by key.
  virtual std::vector<PrefsEntry> list() const = 0;

 protected:
  // Called with keys that passed key_problem(); nullopt when absent or unreadable.
  virtual std::optional<PrefsValue> read(std::string_view key) const = 0;
  // Called with a checked key and value; false when storing failed (already reported).
  virtual bool write(std::string_view key, const PrefsValue& value) = 0;

  void report(std::string_view message) const;

 private:
  LogSink log_;
};

}  // namespace poromina::platform
