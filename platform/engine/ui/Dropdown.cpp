#include "platform/engine/ui/Dropdown.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace poromina::engine {

void Dropdown::clear_options() {
  options_.clear();
  value_ = 0;
}

void Dropdown::add_options(const std::vector<std::string>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
}

void Dropdown::set_value(int index) {
  const int last = std::max(0, static_cast<int>(options_.size()) - 1);
  const int clamped = std::clamp(index, 0, last);
  if (clamped == value_) return;
  value_ = clamped;
  if (!engine().building()) {
    engine().trace().emit("text", {{"path", game_object().path()}, {"value", caption()}});
  }
}

std::string Dropdown::caption() const {
  if (options_.empty()) return {};
  return options_[static_cast<std::size_t>(value_)];
}

}  // namespace poromina::engine
