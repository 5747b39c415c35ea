#pragma once
// One connection's repeated log lines, summarised as counts.

#include "platform/LogSummary.h"

namespace poromina::server {

using ConnectionLogSummary = platform::LogSummary;

}  // namespace poromina::server
