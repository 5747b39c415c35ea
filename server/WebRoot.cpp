#include "server/WebRoot.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <memory>
#include <system_error>

#include "server/WebFiles.h"
#include "server/WebSocketCodec.h"

namespace poromina::server {
namespace {

// The one answer for a file: its stored bytes in the encoding asked for, or
// 304 when the browser's copy is still the file. A range is cut from the
// plain bytes, so it means the same whatever else is asked for.
void answer_with(const std::shared_ptr<const StoredFile>& file, const httplib::Request& request,
                 httplib::Response& response) {
  // A browser must not take a file for something other than its type says.
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Cache-Control", file->cache_control);
  response.set_header("Last-Modified", file->last_modified);
  if (!file->gzip.empty() || !file->brotli.empty()) response.set_header("Vary", "Accept-Encoding");
  const WebEncoding encoding = request.has_header("Range")
                                   ? WebEncoding::Identity
                                   : choose_encoding(request.get_header_value("Accept-Encoding"), *file);
  response.set_header("ETag", etag_for(*file, encoding));
  const bool unchanged = request.has_header("If-None-Match")
                             ? etag_matches(request.get_header_value("If-None-Match"), *file)
                             : request.get_header_value("If-Modified-Since") == file->last_modified;
  if (unchanged) {
    response.status = 304;
    return;
  }
  if (encoding == WebEncoding::Brotli) response.set_header("Content-Encoding", "br");
  if (encoding == WebEncoding::Gzip) response.set_header("Content-Encoding", "gzip");
  const std::string& bytes = bytes_for(*file, encoding);
  if (bytes.empty()) {
    response.set_content("", file->content_type);
    return;
  }
  // Written from the stored bytes: an answer holds no copy of its own.
  response.set_content_provider(bytes.size(), file->content_type,
                                [file, &bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  if (offset > bytes.size() || length > bytes.size() - offset) return false;
                                  return sink.write(bytes.data() + offset, length);
                                });
}

}  // namespace

std::string link_json(const LinkAddress& link, const std::vector<std::string>& hosts) {
  std::string named;
  for (const std::string& host : hosts) {
    assert(is_link_host(host));
    named += (named.empty() ? "\"" : ",\"") + host + "\"";
  }
  return R"({"websocket":{"port":)" + std::to_string(link.port) + R"(,"secure":)" +
         (link.secure ? "true" : "false") + R"(,"path":")" + std::string(kWebSocketPath) + R"("},"hosts":[)" + named +
         "]}";
}

bool is_link_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':';
  });
}

bool mount_web_root(httplib::Server& server, const std::filesystem::path& root, std::string* error) {
  std::error_code ec;
  const bool folder = std::filesystem::is_directory(root, ec);
  if (!folder || ::access(root.c_str(), R_OK | X_OK) != 0) {
    if (error) *error = "status.web_root: " + root.string() + " is not a folder that can be read";
    return false;
  }
  auto files = std::make_shared<WebFiles>(root);
  server.Get(R"(/.*)", [files](const httplib::Request& request, httplib::Response& response) {
    const std::shared_ptr<const StoredFile> file = files->find(request.path);
    if (!file) {
      response.status = 404;
      return;
    }
    answer_with(file, request, response);
  });
  return true;
}

}  // namespace poromina::server
