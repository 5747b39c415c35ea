#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/HeadlessApp.h"
#include "app/StopSignals.h"
#include "common/Version.h"

int main(int argc, char** argv) {
  using namespace poromina::app;
  // Before any thread starts, so that every thread leaves the signals to the run.
  const StopSignals stop_signals;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string why;
  const auto cl = parse_command_line(args, &why);
  if (!cl) {
    std::cerr << "poromina: " << why << "\n" << usage_text();
    return 2;
  }
  if (cl->help) {
    std::cout << usage_text();
    return 0;
  }
  if (cl->version) {
    std::cout << "poromina " << poromina::kVersion << "\n";
    return 0;
  }
  return run_headless(*cl, std::cerr, &stop_signals);
}
