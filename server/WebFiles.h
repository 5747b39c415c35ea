#pragma once
// The page's files as stored answers: each file below the web root is read
// once, compressed once (gzip, and brotli) when its type gains from it, and
// kept with its validators, until the file on disk changes. A request then
// costs a lookup, never a compression, and every answer shares the stored
// bytes instead of holding a copy of its own.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace poromina::server {

struct StoredFile {
  std::string identity;
  std::string gzip;    // empty: not kept compressed (no gain, or a type that does not)
  std::string brotli;  // the same
  std::string content_type;
  std::string etag;           // of the identity bytes: "\"<hash>\""; the encodings add a suffix
  std::string last_modified;  // an HTTP date
  std::filesystem::file_time_type mtime{};
  std::string cache_control;
};

enum class WebEncoding { Identity, Gzip, Brotli };

class WebFiles {
 public:
  // Bigger files are not served: everything the page is made of is far smaller.
  static constexpr std::uintmax_t kMaxFileBytes = 64ull * 1024 * 1024;

  explicit WebFiles(std::filesystem::path root);

  // The file a decoded request path names ("/" and ".../" being the folder's
  // index.html), or nullptr: outside the root, a name with control bytes or
  // dot segments, not a regular file, or one that cannot be read.
  std::shared_ptr<const StoredFile> find(std::string_view request_path);

 private:
  std::shared_ptr<const StoredFile> load(const std::filesystem::path& file, std::uintmax_t size,
                                         std::filesystem::file_time_type mtime);

  std::filesystem::path root_;  // canonical
  std::mutex mutex_;            // of stored_ and loading_
  std::map<std::string, std::shared_ptr<const StoredFile>> stored_;
  // One load of a file at a time: it is compressed once, not once per
  // request that waits for it; loads of other files go on meanwhile.
  std::map<std::string, std::shared_ptr<std::mutex>> loading_;
};

// Whether a relative request path may name a file at all.
bool is_plain_request_path(std::string_view request_path);
// name.<8 or more hex digits>.ext: its bytes never change under that name.
bool has_content_hash(std::string_view file_name);
// The type a browser needs, by the file name's real extension.
std::string_view content_type_for(std::string_view file_name);
// What an Accept-Encoding header allows of what is stored.
WebEncoding choose_encoding(std::string_view accept_encoding, const StoredFile& file);
// Whether an If-None-Match list names one of the file's tags.
bool etag_matches(std::string_view if_none_match, const StoredFile& file);
std::string etag_for(const StoredFile& file, WebEncoding encoding);
const std::string& bytes_for(const StoredFile& file, WebEncoding encoding);

}  // namespace poromina::server
