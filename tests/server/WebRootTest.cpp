// The browser game's page on the status port: its files with the content
// types a browser needs, nothing outside its folder, and /link.json telling
// the page where the WebSocket listener is.

#include <gtest/gtest.h>

#include <fstream>

#include "server/EmbeddedServer.h"
#include "tests/server/TestSupport.h"

namespace poromina::server::test {
namespace {

// A default Answer, with status 0, is what get() gives when it could not connect or the reply had
// no complete HTTP/1.1 head. No test expects 0 here, so such a case fails a check instead of
// throwing.
struct Answer {
  int status = 0;
  std::string content_type;
  std::string body;
};

// One raw request, so the path goes out exactly as written (a client
// library would tidy "..").
Answer get(std::uint16_t port, const std::string& path) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  if (!connect_from(socket, "127.0.0.1", port)) return {};
  // Connection: close matters: the read below has no timeout and looks at no Content-Length, so it
  // ends when the server hangs up.
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  asio::error_code ec;
  asio::write(socket, asio::buffer(request), ec);
  std::string raw;
  asio::read(socket, asio::dynamic_buffer(raw), ec);  // until the server closes
  Answer answer;
  const auto head_end = raw.find("\r\n\r\n");
  // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at offset 9.
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return answer;
  answer.status = std::stoi(raw.substr(9, 3));
  // The head keeps the line break after its last header, so the search for the end of Content-Type
  // finds one even when that header comes last.
  const std::string head = raw.substr(0, head_end + 2);
  if (const auto at = head.find("\r\nContent-Type: "); at != std::string::npos) {
    // The 16 skips "\r\nContent-Type: ": 2 for the line break, 12 for the name, 2 for the colon
    // and space.
    const auto from = at + 16;
    answer.content_type = head.substr(from, head.find("\r\n", from) - from);
  }
  answer.body = raw.substr(head_end + 4);
  return answer;
}

void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class WebRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root lies two folders down, so that "/../secret.txt" would reach a file that exists,
    // site/secret.txt. Were nothing there, a 404 would prove little.
    root_ = dir_.path() / "site" / "web-root";
    write_file(root_ / "index.html", "<!doctype html><title>Poromina</title>");
    write_file(root_ / "poromina.js", "// the app");
    // The length is given because the bytes start with a NUL; taken as a plain C string they would
    // be an empty file.
    write_file(root_ / "poromina.wasm", std::string("\0asm\x01\0\0\0", 8));
    write_file(root_ / "assets" / "sound" / "smash.ogg", "OggS");
    write_file(root_ / "assets" / "sprites" / "goblin.png", "\x89PNG");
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
    // Port 0 lets the system choose a free port; tests ask the running server for the real one.
    if (websocket) c.websocket.listen = Endpoint{"127.0.0.1", 0};
    return c;
  }

  // ASSERT macros need a void function, so a failed start is only recorded here and the null
  // pointer goes back. Callers must ASSERT_TRUE the result before using it.
  std::unique_ptr<EmbeddedServer> start(const ServerConfig& c) {
    std::string error;
    auto server = EmbeddedServer::start(c, &error, [](std::string_view) {});
    EXPECT_TRUE(server) << error;
    return server;
  }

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
  };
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
    // Checked for every case, whatever its status: "secret" is the whole text of the file beside
    // the root, so a leak shows even under an unexpected code.
    EXPECT_EQ(answer.body.find("secret"), std::string::npos);
    if (c.content_type) {
      EXPECT_EQ(answer.content_type, c.content_type);
    }
    if (c.body) {
      EXPECT_EQ(answer.body, c.body);
    }
  }
  // Compared outside the table, whose const char* bodies would end at the leading NUL.
  EXPECT_EQ(get(server->http_port(), "/poromina.wasm").body, std::string("\0asm\x01\0\0\0", 8));
}

TEST_F(WebRootTest, LinkJsonAndTheStatusFileAreTheServersOwn) {
  {
    // The block ends this server before the next one starts on the same data folder.
    const auto server = start(config(true));
    ASSERT_TRUE(server);
    const Answer link = get(server->http_port(), "/link.json");
    EXPECT_EQ(link.status, 200);
    EXPECT_EQ(link.content_type, "application/json");
    EXPECT_EQ(link.body,
              R"({"websocket":{"port":)" + std::to_string(server->websocket_port()) + R"(,"secure":false,"path":"/link"}})");
    const Answer status = get(server->http_port(), "/minformation/mossbank11.txt");
    EXPECT_EQ(status.body, "0\n127.0.0.1\n" + std::to_string(server->game_port()) + "\n");
  }
  // No WebSocket listener: nothing to tell the page.
  const auto server = start(config(false));
  ASSERT_TRUE(server);
  // The stale link.json still lies in the web root, so a 404 shows that the file is not served
  // even when the server has no answer of its own for that path.
  EXPECT_EQ(get(server->http_port(), "/link.json").status, 404);
  EXPECT_EQ(get(server->http_port(), "/").status, 200);
}

// The path exists but is a file, so a check for existence alone would let it pass. The error must
// name both the setting and the path.
TEST_F(WebRootTest, AWebRootThatIsNoFolderStopsTheStart) {
  ServerConfig c = config(false);
  c.status.web_root = root_ / "index.html";
  std::string error;
  EXPECT_FALSE(EmbeddedServer::start(c, &error, [](std::string_view) {}));
  EXPECT_NE(error.find("status.web_root: " + c.status.web_root.string()), std::string::npos) << error;
}

}  // namespace
}  // namespace poromina::server::test
