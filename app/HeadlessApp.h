#pragma once
// Assembles a headless run: the data folder and its stores, the engine on
// the chosen clock, the scenes, the trace, and the driver.

#include <ostream>

#include "app/CommandLine.h"

namespace poromina::app {

// The process exit status: 0 normal end, 1 set-up failed, 2 script failure.
int run_headless(const CommandLine& command_line, std::ostream& err);

// The user's data folder: $XDG_DATA_HOME/poromina, else ~/.local/share/poromina.
std::string default_data_dir();

}  // namespace poromina::app
