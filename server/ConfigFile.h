#pragma once
// Reading the server's TOML settings. Every error names the file, the line
// and the key; on error the given config is left as it was.

#include <filesystem>
#include <string>
#include <string_view>

#include "server/ServerConfig.h"

namespace poromina::server {

bool load_config_file(const std::filesystem::path& file, ServerConfig& config, std::string* error);

// Relative paths in the text are taken from `base_dir`.
bool load_config_text(std::string_view text, std::string_view source_name, const std::filesystem::path& base_dir,
                      ServerConfig& config, std::string* error);

}  // namespace poromina::server
