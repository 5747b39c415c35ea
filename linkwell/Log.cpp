#include "linkwell/Log.h"

#include <cstdio>

namespace linkwell {

void log_problem(int slot, std::string_view what) {
  std::fprintf(stderr, "linkwell[%d]: %.*s\n", slot, static_cast<int>(what.size()), what.data());
}

}  // namespace linkwell
