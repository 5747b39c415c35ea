#pragma once
// Every player holds a socket, so the open-files limit caps the players one
// process can hold. The soft limit is raised to the hard one at start.

#include <string>

namespace poromina::server {

// Raises the soft limit as far as allowed; returns a line for the log.
std::string raise_open_file_limit();

}  // namespace poromina::server
