/*
 * Reads an earlier version's encrypted entries from the plain store and turns a failure to decode
 * into an absent value with a logged reason. read_int and read_guid both go through read_string,
 * which tests for the entry before it asks for the key, so reading an absent field does not touch
 * the key file. The key is loaded once and kept for later reads.
 */
#include "session/LegacyValues.h"

#include "platform/prefs/PrefsStore.h"
#include "session/Guid.h"
#include "session/LegacyKeyFile.h"
#include "session/ZConversionExtensions.h"
#include "session/ZDatabase.h"

namespace poromina {

LegacyValues::LegacyValues(const platform::PrefsStore& plain, std::string key_file, Log log)
    : plain_(plain), key_file_(std::move(key_file)), log_(std::move(log)) {}

std::optional<int> LegacyValues::read_int(std::string_view field) {
  std::optional<std::string> text = read_string(field);
  if (!text || text->empty()) return std::nullopt;
  return ZConversionExtensions::ToInt(*text, 0);
}

std::optional<std::string> LegacyValues::read_string(std::string_view field) {
  if (!plain_.has_key(field)) return std::nullopt;
  const LegacyKey* k = key();
  if (k == nullptr) return std::nullopt;
  std::string error;
  std::string text = ZDatabase::ReadEncString(plain_, *k, field, &error);
  if (!error.empty()) {
    log_("legacy value \"" + std::string(field) + "\" cannot be read (" + error + "); treated as absent");
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> LegacyValues::read_guid(std::string_view field) {
  std::optional<std::string> text = read_string(field);
  // Absent and empty texts pass through without a line here; a non-empty malformed one is reported
  // by its size, not its content.
  if (!text || text->empty() || is_well_formed_guid(*text)) return text;
  log_("legacy value \"" + std::string(field) + "\" is not a well-formed guid (" + std::to_string(text->size()) +
       " bytes); treated as absent");
  return std::nullopt;
}

bool LegacyValues::has_any(std::initializer_list<std::string_view> fields) const {
  for (const std::string_view field : fields) {
    if (plain_.has_key(field)) return true;
  }
  return false;
}

const LegacyKey* LegacyValues::key() {
  if (!key_read_) {
    // Set before the attempt, so a failure is remembered too: later calls return null without
    // reading the file or logging again.
    key_read_ = true;
    std::string why;
    if (key_file_.empty()) {
      why = "no legacy_key_file is set";
    } else {
      key_ = read_legacy_key_file(key_file_, &why);
    }
    if (!key_) log_("legacy values are not carried over: " + why + "; a later start that finds the key carries them over");
  }
  return key_ ? &*key_ : nullptr;
}

}  // namespace poromina
