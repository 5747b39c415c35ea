#pragma once
// Assembles a headless run: the data folder and its stores, the engine on
// the chosen clock, the scenes, the trace, and the driver.

#include <filesystem>
#include <ostream>

#include "app/CommandLine.h"
#include "app/StopSignals.h"

namespace poromina::app {

// The process exit status: 0 normal end (also when `stop_signals` report a
// stop), 1 set-up failed, 2 a bad setting or script.
inline constexpr int kSetUpFailed = 1;
inline constexpr int kBadConfiguration = 2;
int run_headless(const CommandLine& command_line, std::ostream& err, const StopSignals* stop_signals = nullptr);

// The key file of the earlier versions' values: beside the installed
// program's share folder when it is installed, else the source tree's.
std::filesystem::path shipped_legacy_key_file();

// The user's data folder: $XDG_DATA_HOME/poromina, else ~/.local/share/poromina.
std::string default_data_dir();

}  // namespace poromina::app
