#pragma once
// The byte strings the legacy reader passes around, and its key: the pass
// phrase and the salt table with which earlier versions encrypted.

#include <cstdint>
#include <string>
#include <vector>

namespace poromina {

using Bytes = std::vector<std::uint8_t>;

struct LegacyKey {
  std::string pass_phrase{};
  Bytes salt{};
};

}  // namespace poromina
