#pragma once
// The preference tool that sets up and reads back a headless client's
// stores, and a filter over the client's trace.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace poromina::e2e {

// poromina-prefs on `data_dir` with `args` (get/set ...); its output without the
// line end, or nullopt when it failed.
std::optional<std::string> prefs_tool(const std::filesystem::path& data_dir, const std::vector<std::string>& args);

// The values of the trace events of one kind whose `key` field equals `value`, in order.
std::vector<std::string> traced(const std::vector<nlohmann::json>& trace, const std::string& event,
                                const std::string& key, const std::string& value, const std::string& field);

}  // namespace poromina::e2e
