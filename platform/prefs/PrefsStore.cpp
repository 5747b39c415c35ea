/*
 * Puts one set of checks and type rules in front of whatever storage a derived class supplies. The
 * typed getters go through get_value and lookup to the virtual read; the setters go through
 * set_value to the virtual write. Neither virtual call is reached with a key that fails
 * key_problem.
 */
#include "platform/prefs/PrefsStore.h"

#include <utility>

#include "platform/prefs/PrefsValidation.h"

namespace poromina::platform {

namespace {

// An entry of another type gives nullopt, not a conversion: after set_int stores 3, get_float on
// that key returns its default.
template <typename T>
std::optional<T> value_as(const std::optional<PrefsValue>& value) {
  if (!value.has_value()) return std::nullopt;
  if (const T* typed = std::get_if<T>(&*value)) return *typed;
  return std::nullopt;
}

}  // namespace

PrefsStore::PrefsStore(LogSink log) : log_(std::move(log)) {}

PrefsStore::~PrefsStore() = default;

std::int32_t PrefsStore::get_int(std::string_view key, std::int32_t def) const {
  return value_as<std::int32_t>(get_value(key)).value_or(def);
}

float PrefsStore::get_float(std::string_view key, float def) const {
  return value_as<float>(get_value(key)).value_or(def);
}

std::string PrefsStore::get_string(std::string_view key, std::string_view def) const {
  auto value = value_as<std::string>(get_value(key));
  return value.has_value() ? std::move(*value) : std::string(def);
}

bool PrefsStore::set_int(std::string_view key, std::int32_t value) { return set_value(key, value); }

bool PrefsStore::set_float(std::string_view key, float value) { return set_value(key, value); }

bool PrefsStore::set_string(std::string_view key, std::string_view value) {
  return set_value(key, std::string(value));
}

bool PrefsStore::has_key(std::string_view key) const { return get_value(key).has_value(); }

// A store may be built without a sink; its messages are then dropped.
void PrefsStore::report(std::string_view message) const {
  if (log_) log_(message);
}

std::optional<PrefsValue> PrefsStore::get_value(std::string_view key) const {
  PrefsRead found = lookup(key);
  if (!found.is_found()) return std::nullopt;
  return std::move(found.value);
}

// Unlike set_value, a bad key is not reported here, so probing with one stays silent.
PrefsRead PrefsStore::lookup(std::string_view key) const {
  // A key that could never have been stored is simply absent.
  if (key_problem(key).has_value()) return PrefsRead::absent();
  return read(key);
}

bool PrefsStore::set_value(std::string_view key, PrefsValue value) {
  // The key is checked before the value because the value's message quotes the key. The message
  // for a bad key leaves the key out, which also keeps an overlong one from filling the log.
  if (const auto problem = key_problem(key)) {
    report("prefs: refused to set a pref: " + *problem);
    return false;
  }
  if (const auto problem = value_problem(value)) {
    report("prefs: refused to set " + quoted_key(key) + ": " + *problem);
    return false;
  }
  return write(key, value);
}

}  // namespace poromina::platform
