/*
 * Tries to open an SDL window unless headless was requested; if that fails, the reason goes to
 * `err` and control falls through to the headless backend.
 */
#include "app/WindowBackend.h"

#include <cstdlib>

namespace poromina::app {

RunBackend make_run_backend(const CommandLine& cl, platform::LogSink log, std::ostream& err) {
  RunBackend run;
  if (!cl.headless) {
    drivers::SdlOptions options;
    if (cl.screen_set) options.window = cl.screen;
    options.software_renderer = cl.software_renderer;
    std::string why;
    auto window = drivers::SdlBackend::create(options, log, &why);
    if (window) {
      // Taken before the move, which leaves `window` null; `run.backend` keeps the ownership.
      run.window = window.get();
      run.backend = std::move(window);
      return run;
    }
    err << "poromina: " << why << "; playing headless instead\n";
  }
  run.backend = std::make_unique<drivers::HeadlessBackend>(cl.screen);
  return run;
}

}  // namespace poromina::app
