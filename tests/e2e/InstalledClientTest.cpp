// An installed client upgrading a player of an earlier version: the key file
// is installed beside the programs, and the client reads the one in its own
// share folder, not the build's.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ClientReadback.h"
#include "tests/support/TempFolder.h"

namespace poromina::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kLegacyGuid = "6f1c2a7e-5b3d-4c8e-9a01-23456789abcd";

std::string legacy_vector(const std::string& name) {
  std::ifstream in(std::string(SESSION_TEST_DATA) + "/legacy-vectors.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + "\t", 0) == 0) return line.substr(name.size() + 1);
  }
  return {};
}

TEST(InstalledClient, CarriesTheLegacyValuesOverWithTheKeyFileInItsShareFolder) {
  testing::TempFolder folder("e2e-installed");
  ASSERT_FALSE(folder.path().empty());
  const fs::path prefix = folder.path() / "prefix";
  std::string error;
  auto install = ChildProcess::spawn({POROMINA_CMAKE, "--install", POROMINA_BUILD_DIR, "--prefix", prefix.string()},
                                     folder.path() / "install.out", folder.path() / "install.err", &error);
  ASSERT_TRUE(install) << error;
  ASSERT_EQ(install->wait_for(60s), 0) << read_file(folder.path() / "install.err");
  const fs::path key = prefix / "share" / "poromina" / "legacy-prefs.key";
  ASSERT_EQ(read_file(key), read_file(std::string(POROMINA_SOURCE_DIR) + "/data/legacy-prefs.key"));

  // The test vectors are made with the test key; the build's own key cannot
  // read them, so a carry-over shows that the installed file was read.
  fs::copy_file(std::string(SESSION_TEST_DATA) + "/test-legacy.key", key, fs::copy_options::overwrite_existing);
  const fs::path data = folder.path() / "data";
  fs::create_directories(data);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "guid", legacy_vector("guid"), "--type", "string"},
        {"set", "lap", legacy_vector("lap_3"), "--type", "string"},
        {"set", "name", "Old", "--type", "string"}}) {
    ASSERT_TRUE(prefs_tool(data, args)) << args[1];
  }
  std::ofstream(folder.path() / "script.txt") << "wait 0.2\n";
  std::ofstream(folder.path() / "config.toml") << "";  // no settings: the shipped key file
  auto client = ChildProcess::spawn({(prefix / "bin" / "poromina").string(), "--headless", "--data-dir", data.string(),
                                     "--config", (folder.path() / "config.toml").string(), "--script", (folder.path() / "script.txt").string()},
                                    folder.path() / "client.out", folder.path() / "client.err", &error);
  ASSERT_TRUE(client) << error;
  ASSERT_EQ(client->wait_for(60s), 0) << read_file(folder.path() / "client.err");
  EXPECT_EQ(prefs_tool(data, {"get", "guid", "--masked", "--type", "string"}), kLegacyGuid)
      << read_file(folder.path() / "client.err");
  EXPECT_EQ(prefs_tool(data, {"get", "lap", "--masked"}), "3");
  EXPECT_EQ(prefs_tool(data, {"get", "update_version11_flag", "--masked"}), "1");
}

}  // namespace
}  // namespace poromina::e2e
