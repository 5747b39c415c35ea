#pragma once
// The browser game's page and its files on the status port: every file
// below the web root under its own path, "/" being its index.html, each
// with the content type a browser needs (a .wasm must come as
// application/wasm to be compiled while it arrives). cpp-httplib's mount
// point refuses a path that would leave the folder. Also the small answer
// that tells the page where the WebSocket listener is.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
}

namespace poromina::server {

inline constexpr const char* kLinkJsonPath = "/link.json";

struct LinkAddress {
  std::uint16_t port = 0;
  bool secure = false;  // wss
};

// {"websocket":{"port":N,"secure":false,"path":"/link"},"hosts":["a.example"]}:
// `hosts` are the other hosts the operator lets a page be pointed at.
std::string link_json(const LinkAddress& link, const std::vector<std::string>& hosts);

// A host name or address that goes into /link.json as it is: letters,
// digits, '.', '-' and ':' (an IPv6 address), nothing that needs escaping.
bool is_link_host(std::string_view host);

// Serves `root` at "/"; false with a reason when it is not a folder that can be read.
bool mount_web_root(httplib::Server& server, const std::filesystem::path& root, std::string* error);

}  // namespace poromina::server
