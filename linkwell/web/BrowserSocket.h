#pragma once
// The browser's WebSocket behind WebSocketPort, on emscripten's WebSocket
// API. Its events go to the link given at start.

#include "linkwell/web/WebSocketPort.h"

namespace linkwell::web {

class WebLink;

class BrowserSocket final : public WebSocketPort {
 public:
  void deliver_to(WebLink& link) { link_ = &link; }

  int open(const std::string& url) override;
  bool send(int socket, std::span<const std::uint8_t> message) override;
  std::size_t buffered(int socket) override;
  void close(int socket) override;

 private:
  WebLink* link_ = nullptr;
};

}  // namespace linkwell::web
