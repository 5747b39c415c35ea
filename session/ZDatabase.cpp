/*
 * Reads one stored value through a chain of steps: Base64 to ciphertext, ciphertext to plain
 * bytes, bytes to text, text to number. Each reader calls the one before it and passes `error`
 * down, so a failure in an early step arrives at the end as an empty text or the default.
 */
#include "session/ZDatabase.h"

#include "platform/prefs/PrefsStore.h"
#include "session/Base64.h"
#include "session/ZConversionExtensions.h"
#include "session/ZCryptoExtensions.h"

namespace poromina {

std::optional<Bytes> ZDatabase::ReadEncBytes(const platform::PrefsStore& prefs, const LegacyKey& key,
                                             std::string_view fieldName, std::string* error) {
  if (!prefs.has_key(fieldName)) return std::nullopt;
  const std::optional<Bytes> ciphertext = decode_base64(prefs.get_string(fieldName, ""), error);
  if (!ciphertext) return std::nullopt;
  return ZCryptoExtensions::DecryptWithAES(ciphertext, key, error);
}

std::string ZDatabase::ReadEncString(const platform::PrefsStore& prefs, const LegacyKey& key,
                                     std::string_view fieldName, std::string* error) {
  if (!prefs.has_key(fieldName)) return {};
  return ZCryptoExtensions::BytesToString(ReadEncBytes(prefs, key, fieldName, error));
}

int ZDatabase::ReadEncInt(const platform::PrefsStore& prefs, const LegacyKey& key, std::string_view fieldName,
                          int defaultValue, std::string* error) {
  // A value that decrypts but is no number, such as "12a", also gives the default, and ToInt sets
  // no error for it.
  return ZConversionExtensions::ToInt(ReadEncString(prefs, key, fieldName, error), defaultValue);
}

}  // namespace poromina
