#include "session/ZDatabase.h"

namespace poromina {

std::string ZDatabase::ReadEncString(const platform::PrefsStore& /*prefs*/, std::string_view /*field_name*/) {
  return {};
}

int ZDatabase::ReadEncInt(const platform::PrefsStore& /*prefs*/, std::string_view /*field_name*/,
                          int default_value) {
  return default_value;
}

}  // namespace poromina
