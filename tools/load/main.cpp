// poromina-load: simulated players against a game server on the loopback.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/load/LoadOptions.h"
#include "tools/load/LoadReport.h"
#include "tools/load/LoadRun.h"
#include "tools/load/ServerFigures.h"

// Exits with 2 when the options, the first metrics read or the run itself fails, 1 when a finished
// run falls short, and 0 otherwise.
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
  // Read before any load starts, so a metrics page that can't be fetched ends the program without
  // a run.
  std::optional<MetricSamples> figures_before;
  if (options.metrics_port) {
    figures_before = fetch_server_figures(options.host, *options.metrics_port, &error);
    if (!figures_before) {
      std::fprintf(stderr, "poromina-load: %s\n", error.c_str());
      return 2;
    }
  }
  const auto started = std::chrono::steady_clock::now();
  RunResult result;
  if (!run_load(options, result, &error)) {
    std::fprintf(stderr, "poromina-load: %s\n", error.c_str());
    return 2;
  }
  std::fputs(format_report(options, result).c_str(), stdout);
  // A failed second read prints its reason but leaves the exit status alone, since the report is
  // already out. The elapsed time is taken after this read, so it spans the run, the printing and
  // the fetch.
  if (figures_before) {
    const auto figures_after = fetch_server_figures(options.host, *options.metrics_port, &error);
    if (figures_after) {
      std::fputs(format_server_figures(*figures_before, *figures_after, std::chrono::steady_clock::now() - started)
                     .c_str(),
                 stdout);
    } else {
      std::fprintf(stderr, "poromina-load: %s\n", error.c_str());
    }
  }
  // With 100 players, 99 connected gives 1 even without errors.
  const bool clean = result.stats.errors() == 0 && result.failed_processes == 0 &&
                     result.stats.connected == static_cast<std::uint64_t>(options.players);
  return clean ? 0 : 1;
}
