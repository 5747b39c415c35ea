// The browser game's page on the status port: its files with the content
// types a browser needs, nothing outside its folder, and /link.json telling
// the page where the WebSocket listener is.

#include <gtest/gtest.h>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <fstream>

#include "server/EmbeddedServer.h"
#include "tests/server/TestSupport.h"

namespace poromina::server::test {
namespace {

// Big enough to gain from compression.
const std::string kScript = [] {
  // The 400 lines come to 14580 bytes of repetitive text, so a compressed answer can be held to
  // less than a quarter of that, 3645 bytes.
  std::string text;
  for (int i = 0; i < 400; ++i) text += "function goblin" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
  return text;
}();

// Decodes a whole gzip body in one call. Anything but a complete stream gives "not gzip", so a bad
// encoding shows up as a body that does not match.
std::string gunzipped(const std::string& in) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib accept the gzip wrapper only, so a bare
  // zlib stream fails.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH expects all the output to fit in the buffer at once. The 1 MiB above is ample for
  // these test files; a larger one would come back as "not gzip".
  const int result = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return result == Z_STREAM_END ? out : std::string("not gzip");
}

std::string unbrotlied(const std::string& in) {
  std::string out(1 << 20, '\0');
  // Goes in as the room in the buffer and comes back as the decoded length, which the resize below
  // needs.
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(in.size(), reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS) {
    return "not brotli";
  }
  out.resize(size);
  return out;
}

// A status of 0 means that no HTTP answer came: the connection failed, or what arrived had no
// status line or no end of headers.
struct Answer {
  int status = 0;
  std::string content_type;
  // The status line and headers, kept with the line break of the last header, because header()
  // looks for that break to end a value.
  std::string head;
  // As sent, so still compressed when Content-Encoding says so.
  std::string body;

  // The value of a header of the answer ("" when it has none).
  std::string header(const std::string& name) const {
    // The leading line break keeps a name from matching the tail of a longer one. The status line
    // comes first, so the first header has a break before it too. The match is case-sensitive.
    const auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    // The 4 covers the line break before the name and the ": " after it; for "ETag" the value
    // starts 8 characters past the match.
    const auto from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
  }
};

// One raw request, so the path goes out exactly as written (a client
// library would tidy "..").
Answer get(std::uint16_t port, const std::string& path, const std::string& headers = "") {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  if (!connect_from(socket, "127.0.0.1", port)) return {};
  // Each line in `headers` must bring its own line break, since only the blank line that ends the
  // request is added here. "Connection: close" lets the read below end.
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n";
  asio::error_code ec;
  asio::write(socket, asio::buffer(request), ec);
  std::string raw;
  // The read ends with an end-of-file error, so `ec` is not looked at; the checks on `raw` decide
  // whether an answer came.
  asio::read(socket, asio::dynamic_buffer(raw), ec);  // until the server closes
  Answer answer;
  const auto head_end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return answer;
  // "HTTP/1.1 " is nine characters, so the three-digit status starts at index 9.
  answer.status = std::stoi(raw.substr(9, 3));
  answer.head = raw.substr(0, head_end + 2);
  answer.content_type = answer.header("Content-Type");
  answer.body = raw.substr(head_end + 4);
  return answer;
}

void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps the bytes as given. The temporary stream closes at the end of the statement,
  // so the file is complete before a server reads it.
  std::ofstream(file, std::ios::binary) << text;
}

class WebRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two levels down, so that the folder above the web root is still inside the temporary folder
    // and can hold the file that must not be served.
    root_ = dir_.path() / "site" / "web-root";
    write_file(root_ / "index.html", "<!doctype html><title>Poromina</title>");
    write_file(root_ / "poromina.js", "// the app");
    // The length is given because the bytes begin with a NUL, at which a plain C string would end.
    write_file(root_ / "poromina.wasm", std::string("\0asm\x01\0\0\0", 8));
    write_file(root_ / "assets" / "sound" / "smash.ogg", "OggS");
    write_file(root_ / "assets" / "sprites" / "goblin.png", "\x89PNG");
    write_file(root_ / "assets" / "sprites" / "goblin.webp", "RIFF");
    write_file(root_ / "poromina.webmanifest", "{}");
    // The eight hex digits in the name mark it as carrying its content's hash, which the caching
    // checks rely on.
    write_file(root_ / "poromina.0123abcd.js", kScript);
    // Files that must not stand in for the server's own answers.
    write_file(root_ / "link.json", "stale");
    write_file(root_ / "minformation" / "mossbank11.txt", "stale");
    // Beside the web root, not in it.
    write_file(dir_.path() / "site" / "secret.txt", "secret");
  }

  ServerConfig config(bool websocket) {
    ServerConfig c;
    c.data_dir = dir_.path() / "data";
    c.status.web_root = root_;
    // Port 0 lets the system choose a free port, so tests read the real one back from the server.
    // Without this line there is no WebSocket listener and /link.json answers 404.
    if (websocket) c.websocket.listen = Endpoint{"127.0.0.1", 0};
    return c;
  }

  std::unique_ptr<EmbeddedServer> start(const ServerConfig& c) {
    std::string error;
    auto server = EmbeddedServer::start(c, &error, [](std::string_view) {});
    // Only records the failure, since an ASSERT cannot be used in a function that returns a value.
    // Callers check the pointer before they use it.
    EXPECT_TRUE(server) << error;
    return server;
  }

  // Outlives the servers, which are locals of the tests, so a server has stopped before its files
  // are removed.
  TempDir dir_;
  std::filesystem::path root_;
};

TEST_F(WebRootTest, ServesThePageItsFilesAndNothingOutside) {
  constexpr int kRefused = -1;  // 400 or 404: either way the file outside never comes back
  struct Case {
    std::string path;
    int status;
    const char* content_type;  // nullptr: not looked at
    const char* body;          // nullptr: not looked at
  };
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html><title>Poromina</title>"},
      {"/index.html?link=ws://127.0.0.1:1/link", 200, "text/html; charset=utf-8", nullptr},
      {"/poromina.js", 200, "text/javascript", "// the app"},
      {"/poromina.wasm", 200, "application/wasm", nullptr},
      {"/assets/sound/smash.ogg", 200, "audio/ogg", "OggS"},
      {"/assets/sprites/goblin.png", 200, "image/png", nullptr},
      {"/assets/sound/missing.ogg", 404, nullptr, nullptr},
      {"/../secret.txt", kRefused, nullptr, nullptr},
      {"/assets/../../secret.txt", kRefused, nullptr, nullptr},
      {"/%2e%2e/secret.txt", kRefused, nullptr, nullptr},
      {"/assets/%2e%2e/%2e%2e/secret.txt", kRefused, nullptr, nullptr},
      {"/assets/sprites/goblin.webp", 200, "image/webp", "RIFF"},
      {"/poromina.webmanifest", 200, "application/manifest+json", "{}"},
      // A name cut short by a NUL is not the file it would open.
      {"/index.html%00.png", 404, nullptr, nullptr},
      {"/index.html%0a", 404, nullptr, nullptr},
      {"/assets//sound/smash.ogg", 404, nullptr, nullptr},
      {"/assets/sound/", 404, nullptr, nullptr},
      {"/outside/secret.txt", kRefused, nullptr, nullptr},  // a link that leads out of the folder
  };
  // The link points at the folder above the web root, so /outside/secret.txt has no ".." in it and
  // a check of the path's text alone would let it through.
  std::filesystem::create_directory_symlink(dir_.path() / "site", root_ / "outside");
  const auto server = start(config(true));
  ASSERT_TRUE(server);
  EXPECT_EQ(server->page_url(), "http://127.0.0.1:" + std::to_string(server->http_port()) + "/");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Answer answer = get(server->http_port(), c.path);
    if (c.status == kRefused) {
      EXPECT_TRUE(answer.status == 400 || answer.status == 404) << answer.status;
    } else {
      EXPECT_EQ(answer.status, c.status);
    }
    // Holds for error answers as well: one that repeated the requested path in its body would fail
    // here.
    EXPECT_EQ(answer.body.find("secret"), std::string::npos);
    if (c.content_type) {
      EXPECT_EQ(answer.content_type, c.content_type);
    }
    if (c.body) {
      EXPECT_EQ(answer.body, c.body);
    }
  }
  // Compared apart from the table, whose `body` is a C string and would end at the leading NUL.
  EXPECT_EQ(get(server->http_port(), "/poromina.wasm").body, std::string("\0asm\x01\0\0\0", 8));
}

// Each file is answered from bytes stored once: compressed as the browser
// allows, validated by its tag or date, one range at most, and cached for
// good only under a name that carries its content's hash.
TEST_F(WebRootTest, StoredAnswersWithEncodingsValidatorsAndOneRange) {
  const auto server = start(config(false));
  ASSERT_TRUE(server);
  const std::uint16_t port = server->http_port();
  struct Case {
    const char* name;
    std::string path;
    std::string headers;
    int status;
    const char* encoding;  // Content-Encoding
    std::string body;      // once decoded
  };
  const std::string plain = get(port, "/poromina.0123abcd.js").header("ETag");
  // 24 characters between two quotes. The quotes come off below so that the tags of the compressed
  // forms can be built from the same text.
  ASSERT_EQ(plain.size(), 26u) << plain;
  const std::string tag = plain.substr(1, plain.size() - 2);
  const std::string modified = get(port, "/poromina.0123abcd.js").header("Last-Modified");
  ASSERT_FALSE(modified.empty());
  // A q of 0 refuses an encoding, so "br;q=0, gzip;q=0.5" gets gzip. A range counts plain bytes
  // and includes both ends: 0-7 gives the 8 bytes "function", uncompressed even though br was
  // offered. Adding one character to the tag makes it another tag, and the whole file comes again.
  const Case cases[] = {
      {"no encoding asked for", "/poromina.0123abcd.js", "", 200, "", kScript},
      {"gzip", "/poromina.0123abcd.js", "Accept-Encoding: gzip, deflate\r\n", 200, "gzip", kScript},
      {"brotli first", "/poromina.0123abcd.js", "Accept-Encoding: gzip, deflate, br\r\n", 200, "br", kScript},
      {"brotli refused", "/poromina.0123abcd.js", "Accept-Encoding: br;q=0, gzip;q=0.5\r\n", 200, "gzip", kScript},
      {"a picture is not compressed", "/assets/sprites/goblin.png", "Accept-Encoding: br\r\n", 200, "", "\x89PNG"},
      {"one range, of the plain bytes", "/poromina.0123abcd.js", "Accept-Encoding: br\r\nRange: bytes=0-7\r\n", 206, "",
       kScript.substr(0, 8)},
      {"many ranges", "/poromina.wasm", "Range: bytes=0-,0-,0-,0-\r\n", 416, "", ""},
      {"the tag", "/poromina.0123abcd.js", "If-None-Match: \"" + tag + "\"\r\n", 304, "", ""},
      {"the brotli tag, weak, in a list", "/poromina.0123abcd.js",
       "Accept-Encoding: br\r\nIf-None-Match: \"x\", W/\"" + tag + "-br\"\r\n", 304, "", ""},
      {"another tag", "/poromina.0123abcd.js", "If-None-Match: \"" + tag + "0\"\r\n", 200, "", kScript},
      {"the date", "/poromina.0123abcd.js", "If-Modified-Since: " + modified + "\r\n", 304, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = get(port, c.path, c.headers);
    EXPECT_EQ(answer.status, c.status) << answer.head;
    EXPECT_EQ(answer.header("Content-Encoding"), c.encoding);
    const std::string encoding = answer.header("Content-Encoding");
    const std::string body = encoding == "gzip" ? gunzipped(answer.body) : encoding == "br" ? unbrotlied(answer.body) : answer.body;
    EXPECT_EQ(body, c.body);
    // Answers without an encoding skip this, the 304 and 416 ones included. The rest are all the
    // script, which is why its size serves as the measure.
    if (!encoding.empty()) {
      EXPECT_LT(answer.body.size(), kScript.size() / 4);
      EXPECT_EQ(answer.header("Vary"), "Accept-Encoding");
      // Each encoding has a tag of its own, so a cached brotli copy is not taken for the gzip or
      // the plain one.
      EXPECT_EQ(answer.header("ETag"), "\"" + tag + (encoding == "br" ? "-br" : "-gz") + "\"");
    }
  }
  EXPECT_EQ(get(port, "/poromina.0123abcd.js").header("Cache-Control"), "public, max-age=31536000, immutable");
  // This server has no WebSocket listener, so /link.json is a 404 here, and even that answer must
  // not be kept without asking again.
  for (const char* path : {"/", "/poromina.js", "/poromina.webmanifest", "/link.json"}) {
    SCOPED_TRACE(path);
    const std::string cache = get(port, path).header("Cache-Control");
    EXPECT_TRUE(cache == "no-cache" || cache == "no-store") << cache;
  }
  // A file that changes is read again.
  write_file(root_ / "poromina.js", "// the app, rebuilt");
  // A rewrite soon after the first write may get the same timestamp, so the date is moved on to
  // make the change visible. The server keeps running meanwhile.
  std::filesystem::last_write_time(root_ / "poromina.js",
                                   std::filesystem::last_write_time(root_ / "poromina.js") + std::chrono::seconds(2));
  EXPECT_EQ(get(port, "/poromina.js").body, "// the app, rebuilt");
}

// The web build's NAME.br / NAME.gz copies are sent as they are, unless the
// file is newer than its copy (then the server compresses the file itself).
TEST_F(WebRootTest, TheBuildsCompressedCopiesAreSentWhenNotStale) {
  // Twice the text that the copies hold, so the decoded body tells whether a copy was sent or the
  // file was compressed by the server.
  const std::string big = kScript + kScript;
  write_file(root_ / "app.0badc0de.js", big);
  const auto file_time = std::filesystem::last_write_time(root_ / "app.0badc0de.js");
  write_file(root_ / "app.0badc0de.js.gz", "");
  write_file(root_ / "app.0badc0de.js.br", "");
  struct Case {
    const char* name;
    std::chrono::seconds copy_age;  // how much older than the file the copies are
  };
  // At 0 seconds the copy and the file have the same date, which still counts as fresh; only a
  // copy older than its file is stale.
  const Case cases[] = {{"fresh copies", std::chrono::seconds(0)}, {"stale copies", std::chrono::seconds(10)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Valid streams of other text, so the test sees which bytes went out.
    const bool fresh = c.copy_age.count() == 0;
    std::string brotli_copy(1 << 16, '\0');
    std::size_t brotli_size = brotli_copy.size();
    ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, kScript.size(),
                                      reinterpret_cast<const std::uint8_t*>(kScript.data()), &brotli_size,
                                      reinterpret_cast<std::uint8_t*>(brotli_copy.data())));
    brotli_copy.resize(brotli_size);
    write_file(root_ / "app.0badc0de.js.br", brotli_copy);
    // Has to follow the write, which sets the date to now and would make the stale copy look
    // fresh.
    std::filesystem::last_write_time(root_ / "app.0badc0de.js.br", file_time - c.copy_age);
    // A new server for each case, started once the copy and its date are in place.
    const auto server = start(config(false));
    ASSERT_TRUE(server);
    const Answer answer = get(server->http_port(), "/app.0badc0de.js", "Accept-Encoding: br\r\n");
    // Brotli comes back in both cases, so the header cannot tell them apart and the decoded text
    // below has to.
    EXPECT_EQ(answer.header("Content-Encoding"), "br");
    EXPECT_EQ(unbrotlied(answer.body), fresh ? kScript : big);
  }
}

TEST_F(WebRootTest, LinkJsonAndTheStatusFileAreTheServersOwn) {
  {
    ServerConfig c = config(true);
    // The hosts must appear in /link.json in this order, with the IPv6 address written without
    // brackets.
    c.status.link_hosts = {"game.example", "::1"};
    const auto server = start(c);
    ASSERT_TRUE(server);
    const Answer link = get(server->http_port(), "/link.json");
    EXPECT_EQ(link.status, 200);
    EXPECT_EQ(link.content_type, "application/json");
    // An exact match also shows that the link.json lying in the web root, which says "stale", was
    // not sent.
    EXPECT_EQ(link.body, R"({"websocket":{"port":)" + std::to_string(server->websocket_port()) +
                             R"(,"secure":false,"path":"/link"},"hosts":["game.example","::1"]})");
    const Answer status = get(server->http_port(), "/minformation/mossbank11.txt");
    EXPECT_EQ(status.body, "0\n127.0.0.1\n" + std::to_string(server->game_port()) + "\n");
  }
  // No WebSocket listener: nothing to tell the page.
  const auto server = start(config(false));
  ASSERT_TRUE(server);
  EXPECT_EQ(get(server->http_port(), "/link.json").status, 404);
  EXPECT_EQ(get(server->http_port(), "/").status, 200);
}

TEST_F(WebRootTest, AWebRootThatIsNoFolderStopsTheStart) {
  ServerConfig c = config(false);
  // The path exists but is a regular file, so a check for existence alone would not stop the
  // start.
  c.status.web_root = root_ / "index.html";
  std::string error;
  // Calls EmbeddedServer::start directly, because the fixture's start() counts a null server as a
  // failure.
  EXPECT_FALSE(EmbeddedServer::start(c, &error, [](std::string_view) {}));
  // The message has to name both the setting and the path, so that whoever runs the server can
  // find the wrong entry.
  EXPECT_NE(error.find("status.web_root: " + c.status.web_root.string()), std::string::npos) << error;
}

}  // namespace
}  // namespace poromina::server::test
