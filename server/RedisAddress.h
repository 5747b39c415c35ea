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
  // AUTH after connecting when the password is set; never part of the
  // address's text, never logged.
  std::string user;
  std::string password;
};

// nullopt with a reason when the text is not such an address. Credentials
// in the text are refused, and the reason does not repeat them.
std::optional<RedisAddress> parse_redis_address(std::string_view text, std::string* error);
// Without the credentials.
std::string to_string(const RedisAddress& address);

}  // namespace poromina::server
