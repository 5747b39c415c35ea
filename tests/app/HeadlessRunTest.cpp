// The built client run headless on the start scene: the trace it writes
// reads back as the events of the run, and a run that cannot go on says why.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/ClientRun.h"

namespace poromina::testing {
namespace {

// Follows one typed name from the script to the trace, and checks the order of the whole trace on
// the way.
TEST(HeadlessRun, WritesATraceOfTheStartScene) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  const auto run = run_client(dir.path(), "wait 0.5\ntype inputfield1 Taro\nwait 0.5\n");
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  ASSERT_FALSE(run.trace.empty());

  // The scene event has to come before all others, so that a reader knows from the first line
  // which scene the next events belong to.
  const auto& first = run.trace.front();
  EXPECT_EQ(first["event"], "scene");
  EXPECT_EQ(first["name"], "startscene");
  EXPECT_EQ(first["frame"], 0);

  double last_t = 0.0;
  long long last_frame = 0;
  bool typed = false;
  bool logged = false;
  for (const auto& e : run.trace) {
    // A line that is not JSON reads back as a discarded value; the test stops there, before any
    // field is looked up in it.
    ASSERT_FALSE(e.is_discarded());
    ASSERT_TRUE(e.contains("t") && e.contains("frame") && e.contains("event")) << e.dump();
    // Equal values pass, since several events may share a frame; only a step back in time or frame
    // fails.
    EXPECT_GE(e["t"].get<double>(), last_t) << e.dump();
    EXPECT_GE(e["frame"].get<long long>(), last_frame) << e.dump();
    last_t = e["t"].get<double>();
    last_frame = e["frame"].get<long long>();
    // The script says just inputfield1, while the trace gives the full path with its Canvas
    // parent.
    if (e["event"] == "text" && e["path"] == "Canvas/inputfield1" && e["value"] == "Taro") {
      typed = true;
      // Typing waited for its line: half a second of frames came first.
      EXPECT_GE(e["frame"].get<long long>(), 30) << e.dump();
    }
    if (e["event"] == "log" && e["text"] == "recv_data[] size is = 1448") logged = true;
  }
  // The order checks in the loop also pass on a trace with neither event, so the two flags are
  // asserted on their own.
  EXPECT_TRUE(typed);
  EXPECT_TRUE(logged);
}

// The script, an option or the config is at fault in turn, and all of them end with status 2, so
// only the message tells the failures apart. In the first two cases a valid wait comes first,
// which makes the failing line number 2.
TEST(HeadlessRun, StopsWithAReasonWhenItCannotGoOn) {
  const struct {
    const char* name;
    std::string script;
    std::vector<std::string> options;
    std::string config;
    int exit_status;
    // A part of stderr; other output may stand around it.
    std::string message;
  } cases[] = {
      {"missing_object", "wait 0.1\nclick no_such_button\n", {}, "", 2,
       "script.txt:2: click no_such_button: no active object named no_such_button"},
      {"unreadable_script", "wait 0.1\nfly\n", {}, "", 2, "script.txt:2: fly: unknown command \"fly\""},
      {"scene_never_comes", "wait-scene gamescene 0.5\n", {}, "", 2,
       "wait-scene gamescene 0.5: scene gamescene did not start in time"},
      {"unknown_option", "", {"--flying"}, "", 2, "--flying"},
      // A bad setting stops the start with the same status as in the server.
      {"bad_setting", "", {}, "http_timeout_seconds = \"soon\"\n", 2,
       "config.toml:1: http_timeout_seconds: expected a number"},
      {"plain_http_status_url", "", {"--status-url", "http://status.example.test/m.txt"}, "", 2,
       "status_url: plain http is refused except to a loopback host"},
      {"script_is_a_folder", "", {"--script", "/tmp"}, "", 2, "--script /tmp is a folder"},
  };
  // A folder of its own for each case keeps the data and config of one run away from the next.
  for (const auto& c : cases) {
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const auto run = run_client(dir.path(), c.script, c.options, c.config);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name << "\n" << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(c.message), std::string::npos) << c.name << "\n" << run.stderr_text;
  }
}

// Inside the client the local server is quiet unless asked: its event lines
// would bury the game's own on stderr.
TEST(HeadlessRun, LocalServerLogsOnlyWhatItIsAskedFor) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    // True when stderr must hold both the server's prefix and its listening line.
    bool events_shown;
  } cases[] = {
      {"default", {}, false},
      {"info", {"--set", "local_server_log=info"}, true},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const auto run = run_client(dir.path(), "wait 0.2\n", c.options);
    EXPECT_EQ(run.exit_status, 0) << c.name << "\n" << run.stderr_text;
    // The two searches are joined before they are compared: one string without the other counts as
    // not shown.
    EXPECT_EQ(run.stderr_text.find("server: ") != std::string::npos &&
                  run.stderr_text.find("game: listening on") != std::string::npos,
              c.events_shown)
        << c.name << "\n" << run.stderr_text;
  }
}

// The programs' own lines on standard output: --version, --help, and with
// --trace - the trace itself, the narration then going to stderr.
TEST(HeadlessRun, StandardOutputHoldsWhatWasAskedFor) {
  // These cases go through the shell instead of run_client, so that each output stream lands in a
  // file of its own.
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // the program opens them.
  std::ofstream(dir.path() / "script.txt") << "wait 0.2\n";
  std::ofstream(dir.path() / "config.toml") << "";
  // Shared by the two cases that play the scene; --version and --help are run without it.
  const std::string run_args = " --headless --fast --lang en --data-dir " + shell_quoted((dir.path() / "data").string()) +
                               " --config " + shell_quoted((dir.path() / "config.toml").string()) + " --script " +
                               shell_quoted((dir.path() / "script.txt").string());
  const struct {
    const char* name;
    std::string args;
    // Standard output must begin with this, so anything printed ahead of it fails the case.
    const char* out_starts;
    bool out_is_trace;
    const char* err_holds;
  } cases[] = {
      {"version", " --version", "poromina 0.", false, ""},
      {"help", " --help", "usage: poromina [--headless", false, ""},
      {"trace to standard output", run_args + " --trace -", "{", true, "start scene"},
      {"narration otherwise", run_args, "data folder: ", false, ""},
  };
  for (const auto& c : cases) {
    // The cases share these two names; ">" empties a file before writing, so no case reads the
    // output of the one before.
    const auto out_file = dir.path() / "out.txt";
    const auto err_file = dir.path() / "err.txt";
    const std::string command = shell_quoted(POROMINA_EXE) + c.args + " > " + shell_quoted(out_file.string()) +
                                " 2> " + shell_quoted(err_file.string());
    ASSERT_EQ(std::system(command.c_str()), 0) << c.name << "\n" << read_whole(err_file);
    const std::string out = read_whole(out_file);
    EXPECT_TRUE(out.starts_with(c.out_starts)) << c.name << "\n" << out;
    if (c.out_is_trace) {
      // An opening brace alone does not make a trace: every line has to parse, so narration mixed
      // in between events fails here.
      for (const auto& e : read_trace(out_file)) EXPECT_FALSE(e.is_discarded()) << c.name << ": not all JSON";
    }
    EXPECT_NE(read_whole(err_file).find(c.err_holds), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace poromina::testing
