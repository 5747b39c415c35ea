#pragma once
#include <string>

namespace poromina {

// A random (version 4) GUID: 36 characters, lower-case hex in 8-4-4-4-12.
std::string new_guid_text();

}  // namespace poromina
