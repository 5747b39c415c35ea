/*
 * Opens browser sockets and passes their events on to one WebLink. The link pointer travels as
 * each callback's user data, and the socket number in the event tells the link which connection is
 * meant. deliver_to must therefore run before the first open.
 */
#include "linkwell/web/BrowserSocket.h"

#include <emscripten/websocket.h>

#include <cassert>

#include "linkwell/web/WebLink.h"

namespace linkwell::web {
namespace {

WebLink& link_of(void* user_data) { return *static_cast<WebLink*>(user_data); }

EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent* event, void* user_data) {
  link_of(user_data).on_open(event->socket);
  return EM_TRUE;
}

EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* event, void* user_data) {
  // The bytes belong to the event and last only for this call, so the link must copy what it
  // keeps.
  link_of(user_data).on_message(event->socket, std::span<const std::uint8_t>(event->data, event->numBytes),
                                event->isText == 0);
  return EM_TRUE;
}

// A failed socket is also closed; the close event alone ends the connection.
EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void*) { return EM_TRUE; }

EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent* event, void* user_data) {
  link_of(user_data).on_closed(event->socket);
  return EM_TRUE;
}

}  // namespace

int BrowserSocket::open(const std::string& url) {
  assert(link_ != nullptr);
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.protocols = nullptr;
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  // Errors come back as zero or negative; callers see just 0, which WebLink reads as no socket.
  if (socket <= 0) return 0;
  emscripten_websocket_set_onopen_callback(socket, link_, on_open);
  emscripten_websocket_set_onmessage_callback(socket, link_, on_message);
  emscripten_websocket_set_onerror_callback(socket, link_, on_error);
  emscripten_websocket_set_onclose_callback(socket, link_, on_close);
  return socket;
}

bool BrowserSocket::send(int socket, std::span<const std::uint8_t> message) {
  // The API takes a non-const pointer but only copies the bytes out.
  void* data = const_cast<std::uint8_t*>(message.data());
  return emscripten_websocket_send_binary(socket, data, static_cast<std::uint32_t>(message.size())) ==
         EMSCRIPTEN_RESULT_SUCCESS;
}

std::size_t BrowserSocket::buffered(int socket) {
  unsigned long long amount = 0;
  // A failed query counts as nothing waiting, so it cannot by itself push a connection over the
  // link's unsent limit.
  if (emscripten_websocket_get_buffered_amount(socket, &amount) != EMSCRIPTEN_RESULT_SUCCESS) return 0;
  return static_cast<std::size_t>(amount);
}

void BrowserSocket::close(int socket) {
  // 1000: a normal close; what was queued before it still goes out.
  emscripten_websocket_close(socket, 1000, "");
  // Deleting gives up the handle and detaches its callbacks, so on_close does not report a close
  // made here. The link has to mark the connection closed itself.
  emscripten_websocket_delete(socket);
}

}  // namespace linkwell::web
