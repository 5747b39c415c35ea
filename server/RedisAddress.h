#pragma once
// Where the shared store is: "redis://HOST:PORT[/DB]".

#include <optional>
#include <string>
#include <string_view>

namespace poromina::server {

struct RedisAddress {
  std::string host = "127.0.0.1";
  int port = 6379;
  int db = 0;
};

// nullopt with a reason when the text is not such an address.
std::optional<RedisAddress> parse_redis_address(std::string_view text, std::string* error);
std::string to_string(const RedisAddress& address);

}  // namespace poromina::server
