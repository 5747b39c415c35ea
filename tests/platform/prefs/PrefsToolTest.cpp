// The support command, run as the built executable.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "PrefsTestSupport.h"
#include "platform/prefs/KeptPrefs.h"
#include "platform/prefs/PrefsDatabase.h"

// POSIX leaves this declaration to the program; run() passes it on so that the tool gets the
// test's own environment.
extern char** environ;

namespace poromina::platform {
namespace {

using testing::ScratchDir;

// The status stays -1 when the tool could not be started or was ended by a signal, so it cannot be
// mistaken for an exit code.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as empty text.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PrefsToolTest : public ::testing::Test {
 protected:
  // Runs poromina-prefs with `args`, stdout and stderr captured in files.
  ToolRun run(const std::vector<std::string>& args) {
    std::vector<std::string> argv_text = {POROMINA_PREFS_TOOL};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argv_text, which must not grow or change from here until the spawn.
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Both files lie beside the data folder and not in it, so capturing output does not disturb
    // the tests that compare that folder's contents.
    const auto out_file = dir_.path() / "stdout";
    const auto err_file = dir_.path() / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child before the tool starts. Each run reuses the same two names,
    // and O_TRUNC clears what the previous run left.
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ToolRun result;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << argv[0];
    int status = 0;
    // Waiting for the exit also means that both output files are complete before they are read
    // below.
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = slurp(out_file);
    result.err = slurp(err_file);
    return result;
  }

  // Puts the option in front, so the lists in the tests can start with their command.
  std::vector<std::string> with_dir(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--data-dir", dir_.data_dir().string()});
    return args;
  }

  ScratchDir dir_;
};

TEST_F(PrefsToolTest, SetThenGetRoundTripsEachTypeInBothStores) {
  // Each get list starts with the command and then the key, because c.get[1] is used as the key
  // further down. The "dash" row needs its "--": it ends the options, so that a value starting
  // with dashes is taken as a value. 1e-45 is the smallest positive float, and has to print in
  // that short form.
  const struct {
    std::vector<std::string> set;  // after --data-dir DIR
    std::vector<std::string> get;
    const char* printed;
    PrefsValue in_library;
  } cases[] = {
      {{"set", "lap", "-5"}, {"get", "lap"}, "-5\n", std::int32_t{-5}},
      {{"set", "big", "2147483647", "--type", "int"}, {"get", "big"}, "2147483647\n", std::int32_t{2147483647}},
      {{"set", "vol", "0.1", "--type=float"}, {"get", "vol", "--type", "float"}, "0.1\n", 0.1f},
      {{"set", "tiny", "1e-45", "--type", "float"}, {"get", "tiny", "--type", "float"}, "1e-45\n", 1e-45f},
      {{"set", "name", "h\xc3\xa9llo w\xc3\xb6rld", "--type", "string"}, {"get", "name", "--type", "string"},
       "h\xc3\xa9llo w\xc3\xb6rld\n", std::string("h\xc3\xa9llo w\xc3\xb6rld")},
      {{"--type", "string", "set", "dash", "--", "--not-an-option"}, {"get", "dash", "--type", "string"},
       "--not-an-option\n", std::string("--not-an-option")},
      {{"set", "--masked", "lap", "9"}, {"get", "lap", "--masked"}, "9\n", std::int32_t{9}},
      {{"set", "best", "12.5", "--masked", "--type", "float"}, {"get", "best", "--masked", "--type", "float"},
       "12.5\n", 12.5f},
  };
  for (const auto& c : cases) {
    // Set and get are separate processes, so the value has to travel through the stored files.
    const ToolRun set = run(with_dir(c.set));
    EXPECT_EQ(set.status, 0) << c.set[1] << ": " << set.err;
    const ToolRun get = run(with_dir(c.get));
    EXPECT_EQ(get.status, 0) << c.get[1] << ": " << get.err;
    EXPECT_EQ(get.out, c.printed);
  }
  // The command writes the same stores the game reads.
  std::string error;
  // Opened only after the last tool run, then used to compare typed values and not printed text.
  const auto database = PrefsDatabase::open(dir_.data_dir(), {}, &error);
  ASSERT_NE(database, nullptr) << error;
  for (const auto& c : cases) {
    // The row's own get arguments decide which store to look in, so no separate flag has to be
    // kept in step with them.
    const bool masked = std::find(c.get.begin(), c.get.end(), "--masked") != c.get.end();
    const PrefsStore& store = masked ? static_cast<PrefsStore&>(database->masked()) : database->prefs();
    EXPECT_EQ(store.get_value(c.get[1]), c.in_library) << c.get[1];
  }
  EXPECT_EQ(database->prefs().get_int("lap", 0), -5);  // the masked "lap" did not overwrite it
}

TEST_F(PrefsToolTest, GetPrintsNothingAndExitsOneWhenAbsentOrOfAnotherType) {
  // The only entry is an int in the plain store. The masked read must miss it because the stores
  // are separate, and the string read must find it but refuse its type.
  ASSERT_EQ(run(with_dir({"set", "lap", "3"})).status, 0);
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"get", "missing"}, ""},
      {{"get", "lap", "--masked"}, ""},
      {{"get", "lap", "--type", "string"}, "is of type int"},
  };
  for (const auto& c : cases) {
    const ToolRun get = run(with_dir(c.args));
    EXPECT_EQ(get.status, 1) << c.args[1];
    EXPECT_EQ(get.out, "") << c.args[1];
    EXPECT_NE(get.err.find(c.err), std::string::npos) << get.err;
  }
}

TEST_F(PrefsToolTest, ListShowsPlainEntriesOrMaskedHashesTypesAndValues) {
  // "b" is stored before "a", while the expected listing has "a" first: the order comes from the
  // keys and not from the writes.
  ASSERT_EQ(run(with_dir({"set", "b", "x\ty\nz", "--type", "string"})).status, 0);
  ASSERT_EQ(run(with_dir({"set", "a", "1"})).status, 0);
  ASSERT_EQ(run(with_dir({"set", "m", "2.5", "--masked", "--type", "float"})).status, 0);
  const ToolRun plain = run(with_dir({"list"}));
  EXPECT_EQ(plain.status, 0) << plain.err;
  // Tabs separate the columns and newlines the rows, so the tab and newline inside the value must
  // appear as two-character escapes to keep the entry on one line.
  EXPECT_EQ(plain.out, "a\tint\t1\nb\tstring\tx\\ty\\nz\n");
  const ToolRun masked = run(with_dir({"list", "--masked"}));
  EXPECT_EQ(masked.status, 0) << masked.err;
  // A masked entry is listed with 64 hex digits in place of its key "m", while its type and value
  // are readable. The pattern fixes only the digits' number and form.
  EXPECT_TRUE(std::regex_match(masked.out, std::regex("[0-9a-f]{64}\tfloat\t2\\.5\n"))) << masked.out;
}

TEST_F(PrefsToolTest, UsageErrorsExitTwoAndSayWhatIsWrong) {
  const std::string dir = dir_.data_dir().string();
  // These rows spell out the whole command line and do not use with_dir(), since the first three
  // are about the folder option or what should follow it. 2147483648 is one more than the largest
  // int.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"get", "lap"}, "--data-dir is required"},
      {{"--data-dir"}, "--data-dir needs a folder"},
      {{"--data-dir", dir}, "missing command"},
      {{"--data-dir", dir, "remove", "lap"}, "unknown command remove"},
      {{"--data-dir", dir, "get"}, "get takes one KEY"},
      {{"--data-dir", dir, "get", "a", "b"}, "get takes one KEY"},
      {{"--data-dir", dir, "set", "lap"}, "set takes KEY and VALUE"},
      {{"--data-dir", dir, "list", "lap"}, "list takes no KEY"},
      {{"--data-dir", dir, "list", "--type", "int"}, "list does not take --type"},
      {{"--data-dir", dir, "get", "lap", "--type", "double"}, "--type must be int, float or string"},
      {{"--data-dir", dir, "get", "lap", "--type"}, "--type must be int, float or string"},
      {{"--data-dir", dir, "get", "lap", "--verbose"}, "unknown option --verbose"},
      {{"--data-dir", dir, "set", "lap", "12x"}, "'12x' is not a value of type int"},
      {{"--data-dir", dir, "set", "lap", "2147483648"}, "is not a value of type int"},
      {{"--data-dir", dir, "set", "vol", "", "--type", "float"}, "is not a value of type float"},
  };
  for (const auto& c : cases) {
    const ToolRun bad = run(c.args);
    // Status 2 marks a wrong command line, apart from status 1 for an absent value or a store that
    // fails.
    EXPECT_EQ(bad.status, 2) << c.says;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << c.says << " not in: " << bad.err;
  }
  // The refused writes of "12x" and "2147483648" both named this key, so finding it would mean
  // that one of them got through.
  EXPECT_FALSE(run({"--data-dir", dir, "get", "lap"}).status == 0) << "a refused set must not have stored";
  // Help works without a data folder, unlike the commands.
  const ToolRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: poromina-prefs"), std::string::npos);
}

// Every file of a folder with its bytes, to see that nothing changed.
std::map<std::string, std::string> folder_snapshot(const std::filesystem::path& folder) {
  // Keyed by file name, so two snapshots compare equal whatever order the directory is listed in.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = slurp(entry.path());
  }
  return files;
}

TEST_F(PrefsToolTest, ReadingCommandsChangeNothingAndMakeNoFolder) {
  ASSERT_EQ(run(with_dir({"set", "name", "Taro", "--type", "string"})).status, 0);
  ASSERT_EQ(run(with_dir({"set", "gauge", "7", "--masked"})).status, 0);
  // Taken after both writing commands have exited, so a later difference must come from a reading
  // command.
  const auto before = folder_snapshot(dir_.data_dir());
  // Covers both stores and a key that does not exist, since a miss must leave the files alone too.
  const std::vector<std::vector<std::string>> reads = {
      {"list"}, {"list", "--masked"}, {"get", "name", "--type", "string"}, {"get", "gauge", "--masked"}, {"get", "x"}};
  for (const auto& args : reads) {
    run(with_dir(args));
    EXPECT_EQ(folder_snapshot(dir_.data_dir()), before) << args[0] << " changed the store";
  }
  EXPECT_EQ(run(with_dir({"get", "name", "--type", "string"})).out, "Taro\n");

  // A mistyped folder is an error, and is not made.
  const struct {
    const char* name;
    std::filesystem::path folder;
    const char* says;
  } missing[] = {
      {"no folder", dir_.path() / "dta", "no folder"},
      {"folder without a store", dir_.path(), "no preferences in"},
  };
  for (const auto& m : missing) {
    for (const auto& args : reads) {
      std::vector<std::string> full = {"--data-dir", m.folder.string()};
      full.insert(full.end(), args.begin(), args.end());
      const ToolRun read = run(full);
      EXPECT_EQ(read.status, 1) << m.name;
      EXPECT_NE(read.err.find(m.says), std::string::npos) << m.name << ": " << read.err;
    }
  }
  // Neither the mistyped folder nor a new database in the existing one may appear as a side effect
  // of reading.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "dta"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "prefs.sqlite3"));
}

// While the game holds the store open, its latest writes are in the
// write-ahead log; a reading command sees them.
TEST_F(PrefsToolTest, ReadsWhatARunningGameHasWritten) {
  std::string error;
  const auto game = PrefsDatabase::open(dir_.data_dir(), {}, &error);
  ASSERT_NE(game, nullptr) << error;
  // The game object stays open until the test ends. If it closed before the tool ran, SQLite would
  // normally move the log into the main file, and the case would not be tested.
  ASSERT_TRUE(game->prefs().set_int("lap", 4));
  const ToolRun get = run(with_dir({"get", "lap"}));
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(get.out, "4\n");
}

TEST_F(PrefsToolTest, StoreFailuresExitOneWithTheReason) {
  // "nan" is a valid float on the command line, so it gets past the usage checks and it is the
  // store that refuses it: status 1 and not 2.
  const ToolRun nan = run(with_dir({"set", "vol", "nan", "--type", "float"}));
  EXPECT_EQ(nan.status, 1);
  EXPECT_NE(nan.err.find("NaN"), std::string::npos) << nan.err;
  // The temporary stream closes at the end of this statement, so a regular file stands where the
  // tool expects a folder.
  std::ofstream(dir_.path() / "not-a-folder") << "x";
  const ToolRun unusable = run({"--data-dir", (dir_.path() / "not-a-folder").string(), "list"});
  EXPECT_EQ(unusable.status, 1);
  EXPECT_NE(unusable.err.find("not-a-folder"), std::string::npos) << unusable.err;
}

// For support: what the store and its copy are, and what the next start does.
TEST_F(PrefsToolTest, CheckSaysWhetherTheStoreAndItsCopyAreWholeAndOnlyReads) {
  const auto store = dir_.data_dir() / "prefs.sqlite3";
  const auto copy = dir_.data_dir() / "prefs-copy.sqlite3";
  // The status grows with the damage: 0 when both files are whole, 1 when one of them can still
  // serve, 2 when neither can.
  const struct {
    const char* label;
    std::vector<std::filesystem::path> cut;  // cut to 4096 bytes
    int status;
    const char* says;
  } cases[] = {
      {"whole", {}, 0, "verdict: whole\n"},
      {"copy damaged", {copy}, 1, "the next start sets the copy aside"},
      {"store damaged", {store}, 1, "the next start sets the store aside and restores the copy"},
      {"both damaged", {store, copy}, 2, "not recoverable"},
  };
  for (const auto& c : cases) {
    // Each case starts from nothing, since the one before may have left cut files behind.
    std::filesystem::remove_all(dir_.data_dir());
    {
      // The scope closes the store before its files are cut, so no open connection can write to
      // them afterwards.
      std::string error;
      const auto kept = KeptPrefs::open(dir_.data_dir(), {}, &error);
      ASSERT_NE(kept, nullptr) << error;
      ASSERT_TRUE(kept->prefs().set_string("name", "Mina"));
      ASSERT_TRUE(kept->masked().set_string("guid", "0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f"));
      // The copy must hold the name by now: the "store damaged" row expects "Mina" to be listed
      // although the store itself is cut.
      kept->save_point();
    }
    // Cutting keeps the first 4096 bytes, so the tool meets a damaged file and not a missing one.
    // resize_file throws if the file is not there.
    for (const auto& file : c.cut) std::filesystem::resize_file(file, 4096);
    const std::string before = testing::read_folder_bytes(dir_.data_dir());
    const ToolRun check = run(with_dir({"check"}));
    EXPECT_EQ(check.status, c.status) << c.label << ": " << check.out << check.err;
    EXPECT_NE(check.out.find(c.says), std::string::npos) << c.label << ": " << check.out;
    // Which values are readable, and from where.
    EXPECT_EQ(check.out.find("name\tstring\tMina") != std::string::npos, c.cut.size() < 2) << c.label << check.out;
    // Compares names and bytes, so even a damaged store must be reported without being repaired or
    // set aside.
    EXPECT_EQ(testing::read_folder_bytes(dir_.data_dir()), before) << c.label;
  }
}

}  // namespace
}  // namespace poromina::platform
