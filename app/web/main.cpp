// The game in a browser page: set up, then one step of the game per frame
// the browser asks for.

#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "app/web/WebApp.h"
#include "platform/drivers/web/PageCalls.h"

namespace {

void run_frame(void* app) { static_cast<poromina::app::WebApp*>(app)->frame(); }

}  // namespace

int main() {
  std::string why;
  std::unique_ptr<poromina::app::WebApp> app = poromina::app::WebApp::start(&why);
  if (!app) {
    pm_log(("poromina: " + why).c_str());
    pm_start_failed(why.c_str());
    return 1;
  }
  // The page lives as long as the game: the app is never taken down.
  emscripten_set_main_loop_arg(run_frame, app.release(), 0, 0);
  return 0;
}
