#pragma once
#include <string_view>

namespace poromina {

// The game's trace hook. This build writes nothing.
struct DebugLogScript {
  static void game_log(std::string_view /*text*/) {}
};

}  // namespace poromina
