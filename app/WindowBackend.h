#pragma once
// Chooses the backend of a run: the window, unless --headless is asked for
// or there is no display, in which case the run says so and goes headless.

#include <memory>
#include <ostream>

#include "app/CommandLine.h"
#include "platform/LogSink.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/drivers/sdl/SdlBackend.h"

namespace poromina::app {

struct RunBackend {
  std::unique_ptr<engine::Backend> backend;
  drivers::SdlBackend* window = nullptr;  // set when the window opened
};

RunBackend make_run_backend(const CommandLine& command_line, platform::LogSink log, std::ostream& err);

}  // namespace poromina::app
