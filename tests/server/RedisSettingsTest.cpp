// The shared store's address and credentials as settings: a password never
// comes from the address and never shows in an error.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "server/ConfigFile.h"
#include "server/RedisAddress.h"
#include "server/RedisCredentials.h"
#include "server/ServerConfig.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

TEST(RedisSettings, AddressesWithCredentialsOrABadHostAreRefusedWithoutRepeatingThePassword) {
  const char* const cases[] = {
      "redis://:s3cret-pw@127.0.0.1:6379",
      "redis://user:s3cret-pw@cache.local",
      "redis://s3cret-pw@h",
      "redis://a@b:s3cret-pw@h:1",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(parse_redis_address(text, &error)) << text;
    EXPECT_EQ(error.find("s3cret-pw"), std::string::npos) << error;
    EXPECT_NE(error.find("credentials"), std::string::npos) << error;
  }
  for (const char* text : {"redis://bad host:1", "redis://h;x:1", "redis://a:b:1"}) {
    std::string error;
    EXPECT_FALSE(parse_redis_address(text, &error)) << text;
  }
}

TEST(RedisSettings, ThePasswordComesFromItsFileAndTheReplicaIsAnAddress) {
  test::TempDir dir;
  std::ofstream(dir.path() / "pw") << "first-line\r\nsecond\n";
  std::ofstream(dir.path() / "empty") << "\n";
  struct Case {
    std::string text;
    bool ok;
    std::string password;  // or a part of the error
  };
  const Case cases[] = {
      {"[storage]\nredis = \"redis://h:1\"\nredis_password_file = \"pw\"\nredis_user = \"game\"\n", true, "first-line"},
      {"[storage]\nredis_password_file = \"missing\"\n", false, "cannot read the password file"},
      {"[storage]\nredis_password_file = \"empty\"\n", false, "is empty"},
      {"[storage]\nredis_read = \"redis://:pw@h:1\"\n", false, "credentials"},
      {"[storage]\nredis_read = \"redis://replica:6380\"\n", true, ""},
      {"[storage]\nredis_daily = \"redis://:pw@h:1\"\n", false, "credentials"},
      {"[storage]\nredis_daily = 6380\n", false, "redis://HOST:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ServerConfig config;
    std::string error;
    ASSERT_EQ(load_config_text(c.text, "test.toml", dir.path(), config, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.password), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(config.redis_password, c.password);
  }
  ServerConfig config;
  ASSERT_TRUE(load_config_text(cases[0].text, "test.toml", dir.path(), config, nullptr));
  const auto address = shared_store_address(config, nullptr);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->user, "game");
  EXPECT_EQ(address->password, "first-line");
  EXPECT_EQ(to_string(*address).find("first-line"), std::string::npos);
  // The daily rankings' primary takes the same credentials; none named, none used.
  std::string error;
  EXPECT_FALSE(daily_store_address(config, &error));
  EXPECT_EQ(error, "");
  ASSERT_TRUE(load_config_text(cases[0].text + "redis_daily = \"redis://d:2/3\"\n", "test.toml", dir.path(), config,
                               nullptr));
  const auto daily = daily_store_address(config, &error);
  ASSERT_TRUE(daily) << error;
  EXPECT_EQ(daily->host, "d");
  EXPECT_EQ(daily->password, "first-line");
  EXPECT_EQ(daily->user, "game");
}

}  // namespace
}  // namespace poromina::server
