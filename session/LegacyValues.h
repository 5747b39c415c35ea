#pragma once
// The legacy values for one carry-over. The key file is read only when a
// legacy entry exists; a missing or malformed key file, and each value that
// cannot be decoded, costs one log line and reads as absent.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "session/LegacyBytes.h"

namespace poromina {

namespace platform {
class PrefsStore;
}

class LegacyValues {
 public:
  using Log = std::function<void(std::string_view)>;

  LegacyValues(const platform::PrefsStore& plain, std::string key_file, Log log);

  // None when the entry is absent, empty or cannot be decoded; a text that
  // is not a number gives 0.
  std::optional<int> read_int(std::string_view field);
  // None when the entry is absent or cannot be decoded.
  std::optional<std::string> read_string(std::string_view field);
  // A guid that is not 8-4-4-4-12 lower-case hex (a damaged block decrypts to
  // garbage) reads as none, with one log line: the server would refuse it
  // for good.
  std::optional<std::string> read_guid(std::string_view field);

  // Whether any of the fields has a legacy entry (the key file is not read).
  bool has_any(std::initializer_list<std::string_view> fields) const;
  // Whether the key file can be read; logs why not, once.
  bool can_decode() { return key() != nullptr; }

 private:
  const LegacyKey* key();

  const platform::PrefsStore& plain_;
  std::string key_file_;
  Log log_;
  bool key_read_ = false;
  std::optional<LegacyKey> key_{};
};

}  // namespace poromina
