#pragma once
// The built client run headless on the real clock against a server, and the
// preference tool that reads back what it stored.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace poromina::e2e {

struct HeadlessRun {
  std::optional<int> status;  // nullopt: did not end in time and was killed
  std::string err;
  std::vector<nlohmann::json> trace;
};

// The client keeps its preferences in `data_dir`; script, trace and output go to `folder`.
HeadlessRun run_headless_client(const std::filesystem::path& folder, const std::filesystem::path& data_dir,
                                const std::string& script, const std::string& status_url,
                                const std::string& language = "en");

// poromina-prefs on `data_dir` with `args` (get/set ...); its output without the
// line end, or nullopt when it failed.
std::optional<std::string> prefs_tool(const std::filesystem::path& data_dir, const std::vector<std::string>& args);

// The values of the trace events of one kind whose `key` field equals `value`, in order.
std::vector<std::string> traced(const std::vector<nlohmann::json>& trace, const std::string& event,
                                const std::string& key, const std::string& value, const std::string& field);

}  // namespace poromina::e2e
