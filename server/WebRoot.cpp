/*
 * Sets up an httplib server to hand out the files below a folder, and builds the small JSON text
 * that names the WebSocket port, whether it is secure, and its path. mount_web_root() checks the
 * folder, registers the content types and then mounts the folder at "/", giving a reason if the
 * check or the mount fails. link_json() touches no server state.
 */
#include "server/WebRoot.h"

#include <httplib.h>
#include <unistd.h>

#include <array>
#include <system_error>
#include <utility>

#include "server/WebSocketCodec.h"

namespace poromina::server {
namespace {

// Everything the page is made of; cpp-httplib's own table lacks some (.ogg)
// and its versions differ, so these are given.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kContentTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"wasm", "application/wasm"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"mp3", "audio/mpeg"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"woff2", "font/woff2"},
}};

}  // namespace

std::string link_json(const LinkAddress& link) {
  // The text is joined without escaping, which holds because the port is a number, secure a fixed
  // word and the path a constant without quotes.
  return R"({"websocket":{"port":)" + std::to_string(link.port) + R"(,"secure":)" +
         (link.secure ? "true" : "false") + R"(,"path":")" + std::string(kWebSocketPath) + R"("}})";
}

bool mount_web_root(httplib::Server& server, const std::filesystem::path& root, std::string* error) {
  std::error_code ec;
  // The error_code overload makes a missing path come back as false instead of throwing.
  const bool folder = std::filesystem::is_directory(root, ec);
  // Serving needs both rights on the folder: read to list it, execute to reach what is inside.
  if (!folder || ::access(root.c_str(), R_OK | X_OK) != 0) {
    if (error) *error = "status.web_root: " + root.string() + " is not a folder that can be read";
    return false;
  }
  for (const auto& [ext, type] : kContentTypes) {
    server.set_file_extension_and_mimetype_mapping(std::string(ext), std::string(type));
  }
  // A browser must not take a file for something other than its type says.
  const httplib::Headers headers{{"X-Content-Type-Options", "nosniff"}};
  if (!server.set_mount_point("/", root.string(), headers)) {
    if (error) *error = "status.web_root: cannot serve " + root.string();
    return false;
  }
  return true;
}

}  // namespace poromina::server
