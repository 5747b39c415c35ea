// The poromina-server program itself: its command line, a stop by signal,
// and one server per world.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace poromina::e2e {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

// A status of -1 means the program could not be spawned or did not exit in time; after a failed
// spawn, err holds the spawn error instead of the program's own output.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program to its end with the given arguments. The output files have fixed names, so runs
// sharing a folder must follow one another; both are read into the result before returning.
ProgramRun run_server(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv{POROMINA_SERVER_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  auto child = ChildProcess::spawn(argv, folder / "out.txt", folder / "err.txt", &error);
  ProgramRun run;
  if (!child) {
    run.err = error;
    return run;
  }
  run.status = child->wait_for(15s).value_or(-1);
  run.out = read_file(folder / "out.txt");
  run.err = read_file(folder / "err.txt");
  return run;
}

TEST(ServerProgram, CommandLine) {
  TempFolder folder("e2e-server");
  ASSERT_FALSE(folder.path().empty());
  const auto bad_config = folder.path() / "bad.toml";
  std::ofstream(bad_config) << "[game]\nmax_players = 0\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    // Matched as a substring, so "poromina-server 0." accepts any version that starts with 0.
    const char* out;  // expected in stdout
    std::string err;  // expected in stderr
  };
  // Refused options and settings exit with 2, unlike the start failures below, which exit with 1.
  const Case cases[] = {
      {"help", {"--help"}, 0,
       "usage: poromina-server [--listen HOST:PORT] [--http HOST:PORT] [--data-dir DIR] [--config FILE]", ""},
      {"unknown option", {"--port", "7000"}, 2, "", "unknown option --port"},
      {"listen without a port", {"--listen", "localhost"}, 2, "", "--listen: expected HOST:PORT"},
      {"bad setting names file, line and key", {"--config", bad_config.string()}, 2, "",
       bad_config.string() + ":2: game.max_players"},
      {"version", {"--version"}, 0, "poromina-server 0.", ""},
      {"bad log level", {"--log-level", "loud"}, 2, "", "--log-level takes error, warning or info"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_server(folder.path(), c.args);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << c.name << "\n" << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << "\n" << run.err;
  }
}

TEST(ServerProgram, StopsCleanlyOnEitherSignal) {
  for (const int number : {SIGINT, SIGTERM}) {
    // A new folder for each signal gives the second server its own world and log, so the checks
    // below cannot be met by what the first one left.
    TempFolder folder("e2e-server");
    ASSERT_FALSE(folder.path().empty());
    ServerProcess server(folder.path(), folder.path() / "data");
    ASSERT_FALSE(server.status_url().empty()) << server.error();
    // A stop that times out gives nullopt, which does not equal 0, so it fails here too.
    EXPECT_EQ(server.stop(number), 0) << server.log();
    EXPECT_NE(server.log().find("world saved, stopping"), std::string::npos) << server.log();
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "world.sqlite3"));
  }
}

TEST(ServerProgram, SecondServerOnTheSameWorldIsRefused) {
  TempFolder folder("e2e-server");
  ASSERT_FALSE(folder.path().empty());
  ServerProcess first(folder.path(), folder.path() / "data");
  ASSERT_FALSE(first.status_url().empty()) << first.error();
  // Both ports are left to the system, so the shared data directory is the only thing the two
  // servers can clash over. The first is already serving by now, because its constructor waits for
  // that.
  const ProgramRun second = run_server(folder.path(), {"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", "--data-dir",
                                                (folder.path() / "data").string()});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("in use by another server process"), std::string::npos) << second.err;
  EXPECT_EQ(first.stop(SIGTERM), 0) << first.log();
}

// A taken port is named with the reason, and the start fails as a start
// failure (1), not as a bad configuration.
TEST(ServerProgram, PortInUseSaysSo) {
  TempFolder folder("e2e-server");
  ASSERT_FALSE(folder.path().empty());
  // The worlds are separate, so the second server cannot be refused over its data directory.
  ServerProcess first(folder.path(), folder.path() / "first");
  ASSERT_FALSE(first.status_url().empty()) << first.error();
  // "http://127.0.0.1:PORT/minformation/..." -> "127.0.0.1:PORT"
  const std::string url = first.status_url();
  const std::string taken = url.substr(7, url.find('/', 7) - 7);
  const ProgramRun second = run_server(folder.path(), {"--listen", "127.0.0.1:0", "--http", taken, "--data-dir",
                                                       (folder.path() / "second").string()});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("cannot listen for HTTP on " + taken + ": address already in use"), std::string::npos)
      << second.err;
  // The first server must still stop normally after the second was refused.
  EXPECT_EQ(first.stop(SIGTERM), 0) << first.log();
}

}  // namespace
}  // namespace poromina::e2e
