// poromina-load: simulated players against a game server on the loopback.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/load/LoadOptions.h"
#include "tools/load/LoadReport.h"
#include "tools/load/LoadRun.h"

// Exit status: 0 for help or a run without errors, 1 for a run that finished with failures, 2 when
// the options are wrong or the run could not start.
int main(int argc, char** argv) {
  using namespace poromina::load;
  const std::vector<std::string> args(argv + 1, argv + argc);
  LoadOptions options;
  std::string error;
  if (!parse_load_options(args, options, &error)) {
    std::fprintf(stderr, "poromina-load: %s\n%s", error.c_str(), load_usage().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(load_usage().c_str(), stdout);
    return 0;
  }
  RunResult result;
  if (!run_load(options, result, &error)) {
    std::fprintf(stderr, "poromina-load: %s\n", error.c_str());
    return 2;
  }
  std::fputs(format_report(options, result).c_str(), stdout);
  // The connected count is compared too, so players missing from the tally fail the run even when
  // no error was counted for them.
  const bool clean = result.stats.errors() == 0 && result.failed_processes == 0 &&
                     result.stats.connected == static_cast<std::uint64_t>(options.players);
  return clean ? 0 : 1;
}
