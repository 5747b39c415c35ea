/*
 * Stores each value as readable text behind its type code, through the shared BrowserWrites.
 * read() and list() both end in plain_value_of(), which parses and validates the text, so list()
 * leaves out the entries that read() calls unreadable.
 */
#include "platform/prefs/BrowserPlainStore.h"

#include <algorithm>
#include <cmath>

#include "platform/prefs/BrowserStoreKeys.h"
#include "platform/prefs/PrefsValidation.h"

namespace poromina::platform {

std::optional<PrefsValue> plain_value_of(std::string_view stored, std::string* why) {
  const std::optional<browser_keys::EntryText> entry = browser_keys::split_entry(stored);
  if (!entry) {
    *why = "it has no known type";
    return std::nullopt;
  }
  std::optional<PrefsValue> value = parse_value(entry->type, entry->text);
  // Text that parses can still hold a value the validation rejects; both cases give the same
  // reason.
  if (!value || value_problem(*value)) {
    *why = "it is not a " + std::string(type_name(entry->type));
    return std::nullopt;
  }
  return value;
}

BrowserPlainStore::BrowserPlainStore(BrowserWrites& writes, LogSink log)
    : PrefsStore(std::move(log)), writes_(writes) {}

PrefsRead BrowserPlainStore::read(std::string_view key) const {
  const std::optional<std::string> stored = writes_.storage().get(browser_keys::plain_key(key));
  if (!stored) return PrefsRead::absent();
  std::string why;
  std::optional<PrefsValue> value = plain_value_of(*stored, &why);
  if (value) return PrefsRead::found(std::move(*value));
  const std::string reason = "prefs: plain pref entry " + quoted_key(key) + " cannot be read: " + why;
  // The log hears of a bad key once, while the returned result carries the reason each time.
  if (reported_.first_time(key)) report(reason);
  return PrefsRead::unreadable(reason);
}

bool BrowserPlainStore::write(std::string_view key, const PrefsValue& value) {
  if (!writes_.set(browser_keys::plain_key(key), browser_keys::entry_text(type_of(value), format_value(value)))) {
    return false;
  }
  // The bad text has been overwritten, so later damage to this key counts as new.
  reported_.forget(key);
  return true;
}

std::vector<PrefsEntry> BrowserPlainStore::list() const {
  std::vector<PrefsEntry> entries;
  for (const std::string& stored_key : writes_.storage().keys_with_prefix(browser_keys::kPlainPrefix)) {
    // Cuts off the prefix: "poromina/plain/lap" gives "lap", which read() then prefixes again.
    const std::string key = stored_key.substr(browser_keys::kPlainPrefix.size());
    PrefsRead found = read(key);
    if (found.is_found()) entries.push_back(PrefsEntry{key, std::move(found.value)});
  }
  // The storage returns keys in no set order; sorting makes the listing repeatable.
  std::sort(entries.begin(), entries.end(), [](const PrefsEntry& a, const PrefsEntry& b) { return a.key < b.key; });
  return entries;
}

}  // namespace poromina::platform
