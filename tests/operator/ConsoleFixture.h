/*
 * Starts a real server process for each test and talks to it from outside. SetUp calls start,
 * which writes the settings, launches the server and learns the game and WebSocket ports from its
 * log; clients can be made only after that. Console commands run as further processes, and their
 * exit status and output come back as one value. A test may stop the server and call start again:
 * the folders and an existing word list are kept, while the ports are read afresh.
 */
#pragma once
// A poromina-server process with a settings file and a word list of the
// test's own, players joined over TCP and WebSocket, and the console
// (`poromina-server admin`) run as the operator would run it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "server/ServerMessage.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/server/TestClient.h"
#include "tests/server/TestSupport.h"
#include "tests/server/WebSocketTestClient.h"

namespace poromina::server::test {

// status stays -1 when the console could not be started, with the reason in err, or when it had
// not ended within 60 seconds.
struct ConsoleRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The console's command line against `data_dir`'s server (or any other
// admin arguments given whole).
inline ConsoleRun run_console(const std::filesystem::path& scratch, const std::vector<std::string>& args) {
  static int runs = 0;
  const auto out_file = scratch / ("console-" + std::to_string(++runs) + ".out");
  // Uses the number already raised for out_file, so the two files of one run share it and no run
  // overwrites another's.
  const auto err_file = scratch / ("console-" + std::to_string(runs) + ".err");
  std::vector<std::string> argv{POROMINA_SERVER_EXE, "admin"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string why;
  auto child = e2e::ChildProcess::spawn(argv, out_file, err_file, &why);
  if (!child) return {-1, {}, why};
  const auto status = child->wait_for(std::chrono::seconds(60));
  return {status.value_or(-1), e2e::read_file(out_file), e2e::read_file(err_file)};
}

// Whether a chat line (SC_SEND_CHAT) holds `text`.
inline bool says(const std::vector<std::uint8_t>& line, const std::string& text) {
  return std::string(line.begin(), line.end()).find(text) != std::string::npos;
}

class ConsoleFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  void start() {
    std::filesystem::create_directories(folder());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the server reads it.
    std::ofstream(dir_.path() / "server.toml") << "[game]\nchat_lines_per_minute = 0\n"
                                               << "[chat]\nblocked_words_file = \"words.txt\"\n";
    // Written only when absent, so that a restart keeps a list the test has changed.
    if (!std::filesystem::exists(words_file())) std::ofstream(words_file()) << "spam\n";
    server_ = std::make_unique<e2e::ServerProcess>(
        folder(), data_dir(),
        std::vector<std::string>{"--config", (dir_.path() / "server.toml").string(), "--websocket", "127.0.0.1:0"});
    ASSERT_FALSE(server_->status_url().empty()) << server_->error();
    game_port_ = port_after("game: listening on 127.0.0.1:");
    websocket_port_ = port_after("WebSocket (ws) listening on 127.0.0.1:");
    ASSERT_NE(game_port_, 0);
    ASSERT_NE(websocket_port_, 0);
  }

  // Returns 0 when the line does not come within 15 seconds; start treats that as a failure, since
  // no listener ends up on port 0.
  std::uint16_t port_after(const std::string& marker) {
    const auto line = e2e::wait_for_line(folder() / "server.log", marker, std::chrono::seconds(15));
    return line ? static_cast<std::uint16_t>(std::stoi(*line)) : 0;
  }

  std::filesystem::path folder() const { return dir_.path() / "server"; }
  std::filesystem::path data_dir() const { return folder() / "data"; }
  std::filesystem::path words_file() const { return dir_.path() / "words.txt"; }

  ConsoleRun console(std::vector<std::string> command) {
    // The data directory goes in front of the command word, so callers give only the command and
    // its arguments.
    command.insert(command.begin(), {"--data-dir", data_dir().string()});
    return run_console(dir_.path(), command);
  }

  // The guid and name both follow from n, so joining twice with one n is the same player coming
  // back. A failed join is reported, but the client is still returned and can be dereferenced.
  std::unique_ptr<TestClient> join(int n, const std::string& source = "") {
    auto c = std::make_unique<TestClient>(game_port_, 0, source);
    EXPECT_TRUE(c->join(guid(n), "player" + std::to_string(n)));
    return c;
  }
  // Unlike join, this leaves the HELLO to the test, which may want to see it refused.
  std::unique_ptr<WebSocketTestClient> browser() {
    return std::make_unique<WebSocketTestClient>(websocket_port_);
  }

  // The next chat line `listener` gets; empty when none comes.
  static std::string next_line(TestClient& listener) {
    const auto line = listener.next_data(reply_code::kSendChat);
    return line ? std::string(line->begin(), line->end()) : std::string();
  }

  // Members are destroyed in reverse order, so server_ goes before the directory its process works
  // in.
  TempDir dir_;
  std::unique_ptr<e2e::ServerProcess> server_;
  std::uint16_t game_port_ = 0;
  std::uint16_t websocket_port_ = 0;
};

}  // namespace poromina::server::test
