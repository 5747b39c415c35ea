/*
 * Builds the Redis addresses from the settings and joins the login to them. The daily address
 * takes the login settled for the primary, so the primary must parse before the daily one can be
 * used.
 */
#include "server/RedisCredentials.h"

#include <cstdlib>
#include <fstream>

#include "server/ServerConfig.h"

namespace poromina::server {

std::optional<std::string> read_password_file(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  std::string password;
  if (!in || !std::getline(in, password)) {
    if (error) *error = "cannot read the password file " + file.string();
    return std::nullopt;
  }
  // getline drops only the newline, so a file with CRLF line ends leaves a carriage return that
  // would become part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    if (error) *error = "the password file " + file.string() + " is empty";
    return std::nullopt;
  }
  return password;
}

std::optional<RedisAddress> shared_store_address(const ServerConfig& config, std::string* error) {
  auto address = parse_redis_address(config.redis, error);
  if (!address) return std::nullopt;
  address->user = config.redis_user;
  address->password = config.redis_password;
  // The environment's user is looked at only when the settings hold no password, and it does not
  // replace a user they name.
  if (address->password.empty()) {
    if (const char* password = std::getenv(kRedisPasswordVariable)) address->password = password;
    if (const char* user = std::getenv(kRedisUserVariable); user && address->user.empty()) address->user = user;
  }
  return address;
}

std::optional<RedisAddress> daily_store_address(const ServerConfig& config, std::string* error) {
  // Text left from an earlier call would make an unset redis_daily look like a failure.
  if (error) error->clear();
  if (config.redis_daily.empty()) return std::nullopt;
  const auto primary = shared_store_address(config, error);
  if (!primary) return std::nullopt;
  auto address = parse_redis_address(config.redis_daily, error);
  if (!address) return std::nullopt;
  address->user = primary->user;
  address->password = primary->password;
  return address;
}

}  // namespace poromina::server
