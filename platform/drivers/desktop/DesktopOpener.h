#pragma once
// Hands a URL or a file to the desktop's opener (xdg-open), run directly
// with its arguments, never through a shell, so nothing in the argument is
// read as a command.

#include <string>
#include <vector>

namespace poromina::drivers {

// Starts `program` with `args` and does not wait for it; false when it could not start.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args, std::string* error);

// xdg-open with one argument.
bool open_with_desktop(const std::string& target, std::string* error);

}  // namespace poromina::drivers
