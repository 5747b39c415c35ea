#pragma once
// A list of options of which one is chosen.

#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace poromina::engine {

class Dropdown : public Component {
 public:
  const std::vector<std::string>& options() const { return options_; }
  void clear_options();
  void add_options(const std::vector<std::string>& options);
  int value() const { return value_; }
  // What choosing does: kept inside the options.
  void set_value(int index);
  // The chosen option's text, empty when there are none.
  std::string caption() const;

 private:
  std::vector<std::string> options_;
  int value_ = 0;
};

}  // namespace poromina::engine
