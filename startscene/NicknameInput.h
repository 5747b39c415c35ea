#pragma once
// What the nickname field lets through. The game server refuses control
// characters and ill-formed UTF-8 in a nickname, and the name is never asked
// again, so such a name must not be stored in the first place.

#include <string>
#include <string_view>

namespace poromina {

// `typed` without control characters (C0 and DEL); ill-formed UTF-8 becomes
// U+FFFD, as every other client would show it.
std::string typeable_nickname(std::string_view typed);

}  // namespace poromina
