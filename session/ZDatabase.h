#pragma once
// Reader of the values that earlier versions kept in the plain store, each
// as Base64 text of an AES-encrypted UTF-8 text. Absent keys read as none,
// the empty text or the default; a value that cannot be decoded (bad Base64,
// wrong length, bad padding) reads the same but sets `error`.

#include <optional>
#include <string>
#include <string_view>

#include "session/LegacyBytes.h"

namespace poromina {

namespace platform {
class PrefsStore;
}

struct ZDatabase {
  static std::optional<Bytes> ReadEncBytes(const platform::PrefsStore& prefs, const LegacyKey& key,
                                           std::string_view fieldName, std::string* error);
  static std::string ReadEncString(const platform::PrefsStore& prefs, const LegacyKey& key,
                                   std::string_view fieldName, std::string* error);
  static int ReadEncInt(const platform::PrefsStore& prefs, const LegacyKey& key, std::string_view fieldName,
                        int defaultValue, std::string* error);
};

}  // namespace poromina
