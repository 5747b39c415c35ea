#pragma once
// Opening a page whose URL comes from the settings. A release names its
// store and developer pages there; until it does the URL is empty, and the
// button says so in the log once instead of opening nothing.

#include <string_view>

namespace poromina::engine {
class Engine;
}

namespace poromina {

// `logged` is the caller's own flag, so each button logs once.
void open_configured_url(engine::Engine& engine, std::string_view url, std::string_view setting_name, bool& logged);

}  // namespace poromina
