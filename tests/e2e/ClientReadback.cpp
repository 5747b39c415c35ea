/*
 * Prepares a client's stored preferences before a run, and reads them and the run's trace back
 * afterwards. Preferences are reached only by running the separate tool, one process per call, so
 * each write has ended before the next begins.
 */
#include "tests/e2e/ClientReadback.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/e2e/ChildProcess.h"

namespace poromina::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<std::string> prefs_tool(const fs::path& data_dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{POROMINA_PREFS_EXE, "--data-dir", data_dir.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const fs::path out = data_dir.parent_path() / "prefs-tool.out";
  std::string error;
  auto child = ChildProcess::spawn(argv, out, data_dir.parent_path() / "prefs-tool.err", &error);
  // A timeout gives nullopt, which also differs from 0, so it counts as failure like a non-zero
  // exit.
  if (!child || child->wait_for(10s) != 0) return std::nullopt;
  std::string text = read_file(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void store_returning_player(const fs::path& data_dir, const std::string& name) {
  fs::create_directories(data_dir);
  const std::vector<std::vector<std::string>> sets{{"set", "name", name, "--type", "string"}, {"set", "prefecture", "13"},
                                                   {"set", "country", "1"},  {"set", "tutorial1", "1"},
                                                   {"set", "tutorial8", "1"}, {"set", "tutorial9", "1"}};
  // ASSERT_TRUE returns from this function only; the caller runs on with the remaining settings
  // unset.
  for (const auto& args : sets) ASSERT_TRUE(prefs_tool(data_dir, args)) << args[1];
}

std::string goblin_taps(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "tap-object Goblin\nwait 0.05\n";
  return out;
}

std::vector<std::string> traced(const std::vector<nlohmann::json>& trace, const std::string& event,
                                const std::string& key, const std::string& value, const std::string& field) {
  std::vector<std::string> out;
  for (const nlohmann::json& e : trace) {
    // Discarded entries must go first, since value() throws on anything but an object.
    if (e.is_discarded() || e.value("event", "") != event) continue;
    // An empty key turns this filter off; an empty value also matches events lacking the key.
    if (!key.empty() && e.value(key, "") != value) continue;
    if (e.contains(field) && e[field].is_string()) out.push_back(e[field]);
  }
  return out;
}

}  // namespace poromina::e2e
