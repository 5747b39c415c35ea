#pragma once
#include <functional>
#include <string_view>

namespace poromina::platform {

// Where platform services report problems (a bad setting, a tampered entry).
// The app routes it to the engine log.
using LogSink = std::function<void(std::string_view)>;

}  // namespace poromina::platform
