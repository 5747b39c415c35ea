#pragma once
// The figures of a run, as printed.

#include <string>

#include "tools/load/LoadOptions.h"
#include "tools/load/LoadRun.h"

namespace poromina::load {

// Sorts the latency samples in place.
std::string format_report(const LoadOptions& options, RunResult& result);

}  // namespace poromina::load
