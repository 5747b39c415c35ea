#pragma once
// Preferences are the player's own: the folder and the database files are
// kept readable by the owner only.
#include <filesystem>
#include <string>

namespace poromina::platform {

// Creates the folder (and missing parents) with mode 0700. An existing folder
// keeps its mode: it may be a folder the player chose.
bool ensure_private_folder(const std::filesystem::path& folder, std::string* error);

// Creates the file with mode 0600 if missing, takes group and other bits off
// an existing one (a stricter mode the player set stays), and refuses
// symlinks and non-regular files. With create
// false a missing file is fine.
bool ensure_private_file(const std::filesystem::path& file, bool create, std::string* error);

}  // namespace poromina::platform
