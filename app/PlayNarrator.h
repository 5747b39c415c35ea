#pragma once
// Until there is a window, the play command tells a person what happens: one
// short line for each scene change, notice, panel and population figure,
// read from the trace's events.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/engine/Trace.h"

namespace poromina::app {

class PlayNarrator {
 public:
  explicit PlayNarrator(std::ostream& out) : out_(out) {}

  void on_event(const engine::Trace::Json& event);

 private:
  void say(const std::string& line);
  void on_shown(const std::string& path);
  void on_spawn(const std::string& name, const std::string& path);
  void on_native(const engine::Trace::Json& event);
  void on_recv(const std::string& hex);

  std::ostream& out_;
  std::string scene_ = "start scene";
  std::optional<std::uint64_t> last_population_;
};

// 1234567 -> "1,234,567".
std::string with_thousands(std::uint64_t value);

}  // namespace poromina::app
