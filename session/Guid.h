#pragma once
#include <string>
#include <string_view>

namespace poromina {

// A random (version 4) GUID: 36 characters, lower-case hex in 8-4-4-4-12.
std::string new_guid_text();

// Exactly the form new_guid_text() gives (any version): what the server takes.
bool is_well_formed_guid(std::string_view text);

}  // namespace poromina
