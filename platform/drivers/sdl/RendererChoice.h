#pragma once
// Which renderer a window gets. A GL that is itself drawn by the processor
// (Mesa's llvmpipe and softpipe, as under Xvfb) spreads every frame over all
// cores and costs several times what SDL's software renderer does for our
// frames, so such a GL counts as no accelerated renderer at all.

#include <string>

namespace poromina::drivers {

// The name of the GL renderer SDL would use ("llvmpipe (LLVM 15.0.6, 256 bits)"),
// found with a hidden window; empty when there is no GL.
std::string gl_renderer_name();

// Whether a GL renderer of that name is drawn by the processor.
bool is_software_gl(const std::string& renderer_name);

}  // namespace poromina::drivers
