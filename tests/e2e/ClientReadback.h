#pragma once
// The preference tool that sets up and reads back a headless client's
// stores, a filter over the client's trace, and pieces of a client's script.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace poromina::e2e {

// poromina-prefs on `data_dir` with `args` (get/set ...); its output without the
// line end, or nullopt when it failed.
std::optional<std::string> prefs_tool(const std::filesystem::path& data_dir, const std::vector<std::string>& args);

// Stores a returning player past the tutorial in `data_dir` (name, prefecture
// 13, country 1, tutorials seen), so the game scene opens onto the goblins.
// A setting that fails fails the test.
void store_returning_player(const std::filesystem::path& data_dir, const std::string& name);

// `count` taps on a goblin for the client's script, 0.05 s apart.
std::string goblin_taps(int count);

// The values of the trace events of one kind whose `key` field equals `value`, in order.
std::vector<std::string> traced(const std::vector<nlohmann::json>& trace, const std::string& event,
                                const std::string& key, const std::string& value, const std::string& field);

}  // namespace poromina::e2e
