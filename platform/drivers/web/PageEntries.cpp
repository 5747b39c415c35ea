// What the page's script calls, with the backend it was given in pm_attach.

#include <emscripten/emscripten.h>

#include "platform/drivers/web/WebBackend.h"

namespace {

// The pointer has to be the WebBackend the page received from pm_attach, and still alive:
// static_cast from void* checks nothing.
poromina::drivers::WebBackend& backend_of(void* backend) { return *static_cast<poromina::drivers::WebBackend*>(backend); }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int poromina_web_pointer(void* backend, int kind, int mouse, int id, float x, float y) {
  using Kind = poromina::drivers::WebBackend::PointerKind;
  // Keeps the cast within PointerKind's values, 0 (Down) to 3 (Cancel). A kind of 4 answers 0 and
  // queues no event.
  if (kind < 0 || kind > 3) return 0;
  // 1 comes back only for an Up over an interactable input field, the page's cue to focus its text
  // box.
  return backend_of(backend).on_pointer(static_cast<Kind>(kind), mouse != 0, id, x, y) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void poromina_web_wheel(void* backend, float x, float y, float pixels) {
  backend_of(backend).on_wheel(x, y, pixels);
}

EMSCRIPTEN_KEEPALIVE void poromina_web_typed(void* backend, const char* box_text) {
  // A std::string must not be built from a null pointer, so null counts as an emptied box.
  backend_of(backend).on_typed(box_text != nullptr ? box_text : "");
}

EMSCRIPTEN_KEEPALIVE void poromina_web_composing(void* backend, const char* composition) {
  // Empty text, or null, ends the composition, after which follow_text_focus may rewrite the box
  // again.
  backend_of(backend).on_composing(composition != nullptr ? composition : "");
}

EMSCRIPTEN_KEEPALIVE void poromina_web_end_typing(void* backend) { backend_of(backend).on_end_typing(); }

EMSCRIPTEN_KEEPALIVE void poromina_web_visibility(void* backend, int hidden) {
  backend_of(backend).on_visibility(hidden != 0);
}

EMSCRIPTEN_KEEPALIVE void poromina_web_page_hide(void* backend) { backend_of(backend).on_page_hide(); }

EMSCRIPTEN_KEEPALIVE void poromina_web_capture_done(void* backend, int ticket, int ok, const char* why) {
  // The backend uses the reason only when ok is 0.
  backend_of(backend).on_capture_done(ticket, ok != 0, why != nullptr ? why : "");
}

EMSCRIPTEN_KEEPALIVE void poromina_web_repaint(void* backend) { backend_of(backend).on_repaint(); }

EMSCRIPTEN_KEEPALIVE void poromina_web_resized(void* backend, int width, int height) {
  backend_of(backend).on_resized(width, height);
}
}
