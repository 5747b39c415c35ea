#pragma once
// `poromina-server admin [--data-dir DIR | --config FILE | --socket PATH] COMMAND [ARGUMENTS]`:
// sends one request to the running server's console and prints its answer.

#include <string>
#include <vector>

namespace poromina::server {

// The words after "admin". Returns the program's exit status: 0 done, 1 the
// server could not do it or is not running, 2 a bad command line.
int run_admin_command(const std::vector<std::string>& args);
std::string admin_usage_text();

}  // namespace poromina::server
