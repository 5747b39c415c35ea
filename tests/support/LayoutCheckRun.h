#pragma once
// Runs the layout check on the frame a headless backend last recorded, at
// the window shapes every screen must fit: a phone (9:16), tall phones (the
// game scene's own tall layouts among them), a tablet (3:4), a wide desktop
// window (16:9), the shapes phones' browsers give, and the smallest browser
// window (360 x 640 CSS pixels).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/LayoutCheck.h"

namespace poromina::testing {

inline const std::vector<engine::ScreenSize>& layout_screens() {
  static const std::vector<engine::ScreenSize> screens{
      {540, 960},   {1080, 2340}, {1536, 2048}, {1280, 720}, {1125, 2436}, {828, 1792},
      {1242, 2688}, {1170, 2532}, {1080, 2400}, {1290, 2796}, {360, 640}};
  return screens;
}

inline std::string screen_name(engine::ScreenSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// The faults of the last recorded frame, one per line; empty when right.
// POROMINA_LAYOUT_DUMP in the environment prints every item as checked.
inline std::string layout_faults(const engine::Engine& engine, const drivers::HeadlessBackend& backend,
                                 engine::LayoutRules rules) {
  rules.window = backend.screen_size();
  std::string out;
  if (std::getenv("POROMINA_LAYOUT_DUMP") != nullptr) {
    for (const auto& i : backend.last_frame().items) {
      const engine::ScreenRect r = engine::shown_rect(i, engine.text_metrics());
      std::printf("%d %s [%s] %.0f,%.0f %.0fx%.0f a=%.2f\n", static_cast<int>(i.kind), i.path.c_str(), i.content.c_str(), r.x,
                  r.y, r.width, r.height, i.color.a);
    }
  }
  for (const std::string& f : engine::check_layout(backend.last_frame(), engine.text_metrics(), rules)) out += f + "\n";
  return out;
}

}  // namespace poromina::testing
