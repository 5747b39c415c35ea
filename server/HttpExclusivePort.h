#pragma once
// cpp-httplib's default socket options also set SO_REUSEPORT, which lets a
// second server share a port that is in use instead of being told so. Our
// HTTP servers take only SO_REUSEADDR, so a taken port is refused.

#include <httplib.h>

namespace poromina::server {

inline void use_exclusive_port(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

}  // namespace poromina::server
