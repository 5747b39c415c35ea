/*
 * Turns request paths into stored answers and settles which form of them a client gets. A path
 * goes through a syntax check, is resolved to a canonical file below the root, and is then looked
 * up by that file's name; an entry counts only while its mtime and size agree with the disk.
 * Otherwise the file is read, compressed, tagged and stored under two levels of locks. The stored
 * object is const and shared, so a request keeps a consistent set of bytes and headers even when a
 * newer entry replaces it. The free functions afterwards pick an encoding, and its tag and bytes,
 * from that object.
 */
#include "server/WebFiles.h"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace poromina::server {
namespace {

namespace fs = std::filesystem;

// Everything the page is made of; anything else goes as bytes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kContentTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"wasm", "application/wasm"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"webmanifest", "application/manifest+json"},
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
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
}};
constexpr std::string_view kBytesType = "application/octet-stream";

// Pictures, sounds and fonts come compressed already.
bool gains_from_compression(std::string_view type) {
  return type.starts_with("text/") || type == "application/javascript" || type == "application/wasm" ||
         type == "application/json" || type == "application/manifest+json" || type == "image/svg+xml" ||
         type == "image/x-icon" || type == "font/ttf" || type == "font/otf";
}

// Done once per file, so the best brotli does is worth its time.
constexpr int kBrotliQuality = BROTLI_MAX_QUALITY;

// Returns an empty string on failure, which the callers treat as "not kept compressed".
std::string gzipped(const std::string& in) {
  z_stream z{};
  // The 15 asks for the largest window, and adding 16 makes zlib write a gzip header and trailer
  // instead of its own.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The buffer holds the worst case, so the single deflate call with Z_FINISH can reach
  // Z_STREAM_END without a loop for more output space.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END ? out : std::string();
}

std::string brotli(const std::string& in, bool text) {
  // `size` goes into the encoder as the buffer's capacity and comes back as the number of bytes
  // written, hence the resize afterwards. A bound of 0 means the input is too large for one to be
  // given.
  std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) return {};
  std::string out(size, '\0');
  const bool ok = BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                                        in.size(), reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) return {};
  out.resize(size);
  return out;
}

// Kept only when it is smaller.
std::string smaller_or_none(std::string packed, const std::string& identity) {
  // A failed compression arrives here empty and stays empty, so failure and lack of gain look the
  // same to the callers.
  return packed.size() < identity.size() ? packed : std::string();
}

std::string content_hash(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) return "0";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Twelve bytes of the SHA-256 digest give 24 hex digits: a byte 0xa5 adds 'a' from its high
  // half, then '5' from its low half.
  for (unsigned int i = 0; i < 12 && i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// An IMF-fixdate, without the locale's names.
std::string http_date(fs::file_time_type mtime) {
  static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // File times may count from another epoch than the system clock, so they are converted before
  // becoming seconds. Fractions of a second are lost here, which is why the cache compares the
  // file's own mtime and not this text.
  const auto seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(mtime)));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char out[40];
  std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[static_cast<std::size_t>(tm.tm_wday % 7)],
                tm.tm_mday, kMonths[static_cast<std::size_t>(tm.tm_mon % 12)], tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return out;
}

// `size` was measured earlier by the caller; a file that has since become shorter gives nullopt
// instead of a string padded with zero bytes.
std::optional<std::string> read_whole(const fs::path& file, std::uintmax_t size) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

// The web build writes NAME.gz and NAME.br beside a file; one at least as
// new as the file is taken as it is, saving the compression at first request.
std::optional<std::string> built_copy(const fs::path& file, const char* suffix, fs::file_time_type file_mtime) {
  std::error_code ec;
  // The suffix is added to the whole name, not put in place of the extension: app.js is looked up
  // as app.js.gz.
  const fs::path copy = fs::path(file.string() + suffix);
  if (!fs::is_regular_file(copy, ec)) return std::nullopt;
  const fs::file_time_type copy_mtime = fs::last_write_time(copy, ec);
  if (ec || copy_mtime < file_mtime) return std::nullopt;
  const std::uintmax_t size = fs::file_size(copy, ec);
  if (ec || size > WebFiles::kMaxFileBytes) return std::nullopt;
  return read_whole(copy, size);
}

bool lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: std::tolower is undefined for a negative char, which a byte above 0x7f can
    // be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Calls `each` with every comma-separated item of a header list, trimmed.
template <typename Each>
void for_each_item(std::string_view list, Each each) {
  // An empty item between two commas is still passed on, while an empty list or a trailing comma
  // yields no item of its own.
  while (!list.empty()) {
    const auto comma = list.find(',');
    each(trimmed(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

// An Accept-Encoding item allows `coding` unless its weight is zero.
bool allows(std::string_view item, std::string_view coding) {
  const auto semicolon = item.find(';');
  if (!lower_equal(trimmed(item.substr(0, semicolon)), coding)) return false;
  if (semicolon == std::string_view::npos) return true;
  const std::string_view param = trimmed(item.substr(semicolon + 1));
  if (!param.starts_with("q=") && !param.starts_with("Q=")) return true;
  const std::string_view weight = param.substr(2);
  // A weight is zero when it holds nothing but zeros and dots, so no number is parsed: "q=0.000"
  // refuses the coding, "q=0.5" allows it because of the 5.
  return weight.find_first_not_of("0.") != std::string_view::npos;
}

}  // namespace

// Works on the text alone, before the disk is touched. "/" and a trailing slash pass, since the
// loop ends once nothing is left after a slash; "//" fails on its empty segment.
bool is_plain_request_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '\\') return false;
  }
  std::string_view rest = path.substr(1);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (slash != std::string_view::npos && segment.empty()) return false;  // "//"
    if (segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// Takes the part between the last two dots: app.3f9a0c12.js gives "3f9a0c12" and passes, while
// app.js has no second dot and app.3f9a0c12.js.map gives "js", so both fail. A wrong true would be
// costly, as browsers are then told to keep the file for a year without asking again.
bool has_content_hash(std::string_view name) {
  const auto last_dot = name.rfind('.');
  if (last_dot == std::string_view::npos || last_dot == 0 || last_dot + 1 == name.size()) return false;
  const std::string_view stem = name.substr(0, last_dot);
  const auto hash_dot = stem.rfind('.');
  if (hash_dot == std::string_view::npos || hash_dot == 0) return false;
  const std::string_view hash = stem.substr(hash_dot + 1);
  if (hash.size() < 8) return false;
  for (const char c : hash) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string_view content_type_for(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return kBytesType;
  const std::string_view ext = name.substr(dot + 1);
  for (const auto& [known, type] : kContentTypes) {
    if (lower_equal(ext, known)) return type;
  }
  return kBytesType;
}

// Brotli wins whenever it is both allowed and stored; weights above zero do not rank the codings.
// An empty stored copy falls through to the next choice, ending at the plain bytes.
WebEncoding choose_encoding(std::string_view accept_encoding, const StoredFile& file) {
  bool br = false;
  bool gzip = false;
  for_each_item(accept_encoding, [&](std::string_view item) {
    br = br || allows(item, "br");
    gzip = gzip || allows(item, "gzip");
  });
  if (br && !file.brotli.empty()) return WebEncoding::Brotli;
  if (gzip && !file.gzip.empty()) return WebEncoding::Gzip;
  return WebEncoding::Identity;
}

std::string etag_for(const StoredFile& file, WebEncoding encoding) {
  assert(file.etag.size() >= 2);
  // Strips the surrounding quotes so that the suffix lands inside them: "ab12" becomes "ab12-gz".
  // Each encoding needs its own tag because its bytes differ.
  const std::string bare = file.etag.substr(1, file.etag.size() - 2);
  switch (encoding) {
    case WebEncoding::Gzip: return "\"" + bare + "-gz\"";
    case WebEncoding::Brotli: return "\"" + bare + "-br\"";
    case WebEncoding::Identity: break;
  }
  return file.etag;
}

// The tags of all three encodings count, whichever one would be sent now, because all of them
// stand for the same file contents. A W/ prefix is ignored, which is the weak comparison
// If-None-Match calls for.
bool etag_matches(std::string_view if_none_match, const StoredFile& file) {
  bool match = false;
  for_each_item(if_none_match, [&](std::string_view tag) {
    if (tag == "*") match = true;
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    for (const WebEncoding e : {WebEncoding::Identity, WebEncoding::Gzip, WebEncoding::Brotli}) {
      if (tag == etag_for(file, e)) match = true;
    }
  });
  return match;
}

// The reference points into `file`, so the caller must keep the StoredFile alive for as long as it
// uses the bytes.
const std::string& bytes_for(const StoredFile& file, WebEncoding encoding) {
  switch (encoding) {
    case WebEncoding::Gzip: return file.gzip;
    case WebEncoding::Brotli: return file.brotli;
    case WebEncoding::Identity: break;
  }
  return file.identity;
}

WebFiles::WebFiles(fs::path root) {
  std::error_code ec;
  // Containment is checked against canonical file paths, so the root has to be in the same form.
  // When it cannot be resolved, the path is kept as given.
  root_ = fs::canonical(root, ec);
  if (ec) root_ = std::move(root);
}

std::shared_ptr<const StoredFile> WebFiles::find(std::string_view request_path) {
  if (!is_plain_request_path(request_path)) return nullptr;
  // The check above guarantees that what follows the first slash does not itself begin with one.
  // An absolute path on the right of root_ / relative would replace the root altogether.
  std::string relative(request_path.substr(1));
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  std::error_code ec;
  const fs::path file = fs::canonical(root_ / relative, ec);
  if (ec) return nullptr;
  // A link inside the folder may not lead out of it.
  const auto [root_end, file_at] = std::mismatch(root_.begin(), root_.end(), file.begin(), file.end());
  if (root_end != root_.end() || file_at == file.end()) return nullptr;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::is_regular_file(status)) return nullptr;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxFileBytes) return nullptr;
  const fs::file_time_type mtime = fs::last_write_time(file, ec);
  if (ec) return nullptr;
  {
    // The block ends before load is called, because load takes mutex_ itself and a std::mutex must
    // not be locked twice by one thread.
    const std::lock_guard lock(mutex_);
    const auto it = stored_.find(file.string());
    if (it != stored_.end() && it->second->mtime == mtime && it->second->identity.size() == size) return it->second;
  }
  return load(file, size, mtime);
}

std::shared_ptr<const StoredFile> WebFiles::load(const fs::path& file, std::uintmax_t size, fs::file_time_type mtime) {
  std::shared_ptr<std::mutex> file_lock;
  {
    // mutex_ is held just long enough to fetch this file's own mutex. Waiting for that one while
    // holding mutex_ would stall every other lookup, and could deadlock with the loader, which
    // takes mutex_ while holding the file's mutex.
    const std::lock_guard lock(mutex_);
    auto& slot = loading_[file.string()];
    if (!slot) slot = std::make_shared<std::mutex>();
    file_lock = slot;
  }
  const std::lock_guard loading(*file_lock);
  {
    // Another request may have loaded it meanwhile.
    const std::lock_guard lock(mutex_);
    const auto it = stored_.find(file.string());
    if (it != stored_.end() && it->second->mtime == mtime && it->second->identity.size() == size) return it->second;
  }
  std::optional<std::string> bytes = read_whole(file, size);
  if (!bytes) return nullptr;
  auto stored = std::make_shared<StoredFile>();
  stored->identity = std::move(*bytes);
  stored->content_type = std::string(content_type_for(file.filename().string()));
  if (gains_from_compression(stored->content_type)) {
    const bool text = stored->content_type.starts_with("text/");
    std::optional<std::string> gz = built_copy(file, ".gz", mtime);
    std::optional<std::string> br = built_copy(file, ".br", mtime);
    // A copy from the build must also be smaller than the plain bytes to be kept; without a usable
    // one the compression runs here, outside mutex_.
    stored->gzip = smaller_or_none(gz ? std::move(*gz) : gzipped(stored->identity), stored->identity);
    stored->brotli = smaller_or_none(br ? std::move(*br) : brotli(stored->identity, text), stored->identity);
  }
  stored->etag = "\"" + content_hash(stored->identity) + "\"";
  // This mtime was read before the bytes were. If the file is rewritten in between with a newer
  // time, the next find sees a difference and loads it again.
  stored->mtime = mtime;
  stored->last_modified = http_date(mtime);
  stored->cache_control = has_content_hash(file.filename().string()) ? "public, max-age=31536000, immutable" : "no-cache";
  const std::lock_guard lock(mutex_);
  stored_[file.string()] = stored;
  return stored;
}

}  // namespace poromina::server
