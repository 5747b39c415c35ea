/*
 * Finds out which GL renderer SDL gets by opening a hidden one-pixel window with a context, and
 * recognises the names of those that draw on the processor. SDL's video subsystem has to be
 * running for the probe.
 */
#include "platform/drivers/sdl/RendererChoice.h"

#include <SDL.h>

namespace poromina::drivers {

std::string gl_renderer_name() {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return "";
  std::string name;
  if (SDL_GLContext context = SDL_GL_CreateContext(probe); context != nullptr) {
    using GetString = const unsigned char*(SDLCALL*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    // The function is looked up at run time, with the context current, so nothing here links
    // against GL.
    if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")); get != nullptr) {
      // Copied before the context that owns the text is deleted.
      if (const unsigned char* text = get(kGlRenderer); text != nullptr) name = reinterpret_cast<const char*>(text);
    }
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(probe);
  return name;
}

bool is_software_gl(const std::string& renderer_name) {
  for (const char* rasteriser : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    // Matches part of the name, since versions and details may follow it. An empty name matches
    // nothing and gives false.
    if (renderer_name.find(rasteriser) != std::string::npos) return true;
  }
  return false;
}

}  // namespace poromina::drivers
