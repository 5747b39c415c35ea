#pragma once
// The shared store's user and password: read from a file that the settings
// name ([storage] redis_password_file) or from the environment
// (POROMINA_REDIS_USER, POROMINA_REDIS_PASSWORD), never from the command
// line, which every user of the machine can read, and never logged.

#include <filesystem>
#include <optional>
#include <string>

#include "server/RedisAddress.h"

namespace poromina::server {

struct ServerConfig;

inline constexpr const char* kRedisUserVariable = "POROMINA_REDIS_USER";
inline constexpr const char* kRedisPasswordVariable = "POROMINA_REDIS_PASSWORD";

// The password in `file`: its first line, without the line end. nullopt with
// a reason (naming the file, not its content) when it cannot be read or is empty.
std::optional<std::string> read_password_file(const std::filesystem::path& file, std::string* error);

// config.redis parsed, with the credentials from the settings or, when they
// name none, from the environment.
std::optional<RedisAddress> shared_store_address(const ServerConfig& config, std::string* error);
// `redis_daily` with the primary's credentials; nullopt with an empty error when none is named.
std::optional<RedisAddress> daily_store_address(const ServerConfig& config, std::string* error);

}  // namespace poromina::server
