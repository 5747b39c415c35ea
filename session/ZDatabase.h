#pragma once
// Reader of the values that earlier versions kept encrypted in the plain
// store. Until that reader is built the legacy values read as absent, which
// is what a player who never had an earlier version has.

#include <string>
#include <string_view>

namespace poromina {

namespace platform {
class PrefsStore;
}

struct ZDatabase {
  static std::string ReadEncString(const platform::PrefsStore& prefs, std::string_view field_name);
  static int ReadEncInt(const platform::PrefsStore& prefs, std::string_view field_name, int default_value);
};

}  // namespace poromina
