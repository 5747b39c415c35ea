#pragma once
// The browser's WebSocket as the web link sees it, so the link's rules run
// (and are tested) without a browser. Sockets are numbered by the port; 0 is
// never a socket. What the socket does comes back through WebLink's on_*
// calls, never from inside these.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace linkwell::web {

class WebSocketPort {
 public:
  virtual ~WebSocketPort() = default;

  // Starts opening a binary WebSocket; 0 when the browser refuses the URL.
  virtual int open(const std::string& url) = 0;
  // Queues one binary message; false when the socket cannot take it.
  virtual bool send(int socket, std::span<const std::uint8_t> message) = 0;
  // Bytes queued but not yet handed to the network.
  virtual std::size_t buffered(int socket) = 0;
  // Closes (what is queued still goes out) and forgets the socket: no event
  // of it reaches the link afterwards.
  virtual void close(int socket) = 0;
};

}  // namespace linkwell::web
