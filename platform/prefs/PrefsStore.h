#pragma once
// A typed key-value preference store. Callers use the typed getters and
// setters; a store only supplies read/write of whole values, so key and value
// checks and the reporting of refused writes are the same for every store.
//
// Getters never fail: an absent key, an entry of another type or an entry that
// cannot be read gives the caller's default. Callers to whom an unreadable
// entry is not the same as an absent one (the player's identity) use lookup().
// Setters return false (and report to the log sink) when the write was
// refused or did not reach storage.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/LogSink.h"
#include "platform/prefs/PrefsValue.h"

namespace poromina::platform {

// What a store found under a key.
struct PrefsRead {
  enum class State : std::uint8_t { absent, found, unreadable };
  State state = State::absent;
  PrefsValue value{std::int32_t{0}};  // meaningful when found
  std::string reason{};               // why, when unreadable

  static PrefsRead absent() { return {}; }
  static PrefsRead found(PrefsValue value) { return {State::found, std::move(value), {}}; }
  static PrefsRead unreadable(std::string reason) { return {State::unreadable, std::int32_t{0}, std::move(reason)}; }
  bool is_found() const { return state == State::found; }
  bool is_unreadable() const { return state == State::unreadable; }
};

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
  // Tells an absent key from an entry that exists but cannot be read.
  PrefsRead lookup(std::string_view key) const;
  bool set_value(std::string_view key, PrefsValue value);

  // The readable entries, sorted by key.
  virtual std::vector<PrefsEntry> list() const = 0;

 protected:
  // Called with keys that passed key_problem(); an unreadable entry is
  // reported by the store (once) before it returns.
  virtual PrefsRead read(std::string_view key) const = 0;
  // Called with a checked key and value; false when storing failed (already reported).
  virtual bool write(std::string_view key, const PrefsValue& value) = 0;

  void report(std::string_view message) const;

 private:
  LogSink log_;
};

}  // namespace poromina::platform
