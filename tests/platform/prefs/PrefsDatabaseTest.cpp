// What the database file adds to the stores: masking on disk, detection of
// edited entries, file modes, durability and refusing files it cannot use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "PrefsTestSupport.h"
#include "platform/prefs/PrefsDatabase.h"

namespace poromina::platform {
namespace {

using testing::LogRecorder;
using testing::RawDb;
using testing::ScratchDir;
using Bytes = RawDb::Bytes;

// Each test starts with an open database in its own scratch folder. Calling open() again closes it
// and reads the same files afresh, which also starts a new round of damage reports.
class PrefsDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { open(); }

  void open() {
    // The old database is closed before the next is opened, so the new one has to read what
    // reached the disk.
    database_.reset();
    std::string error;
    database_ = PrefsDatabase::open(dir_.data_dir(), log_.sink(), &error);
    ASSERT_NE(database_, nullptr) << error;
  }

  Prefs& prefs() { return database_->prefs(); }
  MaskedPrefs& masked() { return database_->masked(); }

  // The stored key hash of the one masked entry holding `value`.
  Bytes masked_hash_of(std::int32_t value) {
    // A masked entry is listed under its hash in hex, not its readable key; from_hex gives the
    // bytes that the SQL compares with key_hash. The first match wins, so tests give their masked
    // entries different values.
    for (const PrefsEntry& entry : masked().list()) {
      if (entry.value == PrefsValue{value}) return testing::from_hex(entry.key);
    }
    ADD_FAILURE() << "no masked entry holds " << value;
    return {};
  }

  ScratchDir dir_;
  LogRecorder log_;
  std::unique_ptr<PrefsDatabase> database_;
};

TEST_F(PrefsDatabaseTest, PlainAndMaskedStoresKeepTheirEntriesApart) {
  ASSERT_TRUE(prefs().set_int("lap", 1));
  ASSERT_TRUE(masked().set_int("lap", 2));
  ASSERT_TRUE(prefs().set_string("only_plain", "p"));
  ASSERT_TRUE(masked().set_string("only_masked", "m"));
  EXPECT_EQ(prefs().get_int("lap", 0), 1);
  EXPECT_EQ(masked().get_int("lap", 0), 2);
  EXPECT_FALSE(masked().has_key("only_plain"));
  EXPECT_FALSE(prefs().has_key("only_masked"));
  ASSERT_EQ(prefs().list().size(), 2U);
  EXPECT_EQ(prefs().list()[0].key, "lap");
  EXPECT_EQ(masked().list().size(), 2U);
}

TEST_F(PrefsDatabaseTest, MaskedKeysAndValuesNeverReachTheDiskInTheClear) {
  const std::string key = "secret_lap_record";
  const std::string value = "unmistakable-value-text";
  ASSERT_TRUE(prefs().set_string("plain_marker", "plain-marker-value"));
  ASSERT_TRUE(masked().set_string(key, value));
  // This key begins with the first one, so a single search for the first covers both.
  ASSERT_TRUE(masked().set_string(key + "_again", value));
  // The first pass looks while the database is open and recent writes may still be in the WAL, the
  // second after closing has moved them into the main file.
  for (const bool still_open : {true, false}) {
    if (!still_open) database_.reset();  // closing checkpoints the WAL into the main file
    const std::string bytes = testing::read_folder_bytes(dir_.data_dir());
    // Finding the plain marker proves that the search reads the right bytes; without it the two
    // checks below would also pass on an empty result.
    EXPECT_NE(bytes.find("plain-marker-value"), std::string::npos) << "the search does not see the data";
    EXPECT_EQ(bytes.find(key), std::string::npos) << "open=" << still_open;
    EXPECT_EQ(bytes.find(value), std::string::npos) << "open=" << still_open;
  }
  open();
  EXPECT_EQ(masked().get_string(key, ""), value);
  // A fresh nonce per write: the same value never seals to the same bytes.
  RawDb raw(dir_.db_file());
  ASSERT_TRUE(masked().set_string(key, value));
  // This takes the row with the smallest hash, which may belong to either key. Both keys are
  // therefore written again before the second query, so that whichever row it is has been sealed
  // anew.
  const Bytes first = raw.query("SELECT sealed FROM masked_prefs ORDER BY key_hash LIMIT 1");
  ASSERT_TRUE(masked().set_string(key, value));
  ASSERT_TRUE(masked().set_string(key + "_again", value));
  EXPECT_NE(first, raw.query("SELECT sealed FROM masked_prefs ORDER BY key_hash LIMIT 1"));
}

TEST_F(PrefsDatabaseTest, EachInstallationMasksWithItsOwnSecret) {
  ScratchDir other_dir;
  std::string error;
  const auto other = PrefsDatabase::open(other_dir.data_dir(), {}, &error);
  ASSERT_NE(other, nullptr) << error;
  ASSERT_TRUE(masked().set_int("lap", 1));
  ASSERT_TRUE(other->masked().set_int("lap", 1));
  // Both installations hold one entry for the same key "lap", so a difference in the listed hashes
  // can come only from their secrets.
  EXPECT_NE(masked().list().at(0).key, other->masked().list().at(0).key);
}

// Any single flipped byte in a sealed entry makes it read as absent, and the
// damage is reported once while the store is open, not on every read.
TEST_F(PrefsDatabaseTest, EveryFlippedByteOfAMaskedEntryIsDetectedAndReportedOnce) {
  ASSERT_TRUE(masked().set_int("lap", 42));
  ASSERT_TRUE(masked().set_int("other", 7));
  // Fetched before any damage, because a damaged entry drops out of list() and its hash could no
  // longer be found by value.
  const Bytes hash = masked_hash_of(42);
  RawDb raw(dir_.db_file());
  const Bytes sealed = raw.query("SELECT sealed FROM masked_prefs WHERE key_hash = ?1", {hash});
  ASSERT_FALSE(sealed.empty());
  for (std::size_t at = 0; at < sealed.size(); ++at) {
    Bytes flipped = sealed;
    // Flips the lowest bit of one byte and leaves the others as they were, so each position in the
    // sealed bytes is tested by itself.
    flipped[at] ^= 0x01U;
    raw.query("UPDATE masked_prefs SET sealed = ?2 WHERE key_hash = ?1", {hash, flipped});
    EXPECT_EQ(masked().get_int("lap", -1), -1) << "byte " << at;
    EXPECT_FALSE(masked().has_key("lap")) << "byte " << at;
    // Just "other" is still listed.
    EXPECT_EQ(masked().list().size(), 1U) << "byte " << at;
  }
  // The loop read the damaged entry several times for each byte, yet all of that gives one
  // message.
  EXPECT_EQ(log_.count_containing("integrity"), 1U);
  EXPECT_EQ(masked().get_int("other", -1), 7);
  // Putting the original bytes back makes the entry readable in the same open store, so the store
  // remembers that it reported the damage but checks the entry again at each read.
  raw.query("UPDATE masked_prefs SET sealed = ?2 WHERE key_hash = ?1", {hash, sealed});
  EXPECT_EQ(masked().get_int("lap", -1), 42);
}

TEST_F(PrefsDatabaseTest, EditedOrMovedMaskedEntriesReadAsAbsent) {
  // The type cases leave the sealed bytes alone and change just the column beside them, so they
  // show that the type is covered by the check. The copied case puts bytes that are valid for
  // "other" under "lap", which shows that a seal holds for its own key alone.
  const struct {
    const char* label;
    const char* sql;  // ?1 = hash of "lap", ?2 = hash of "other"
  } cases[] = {
      {"truncated", "UPDATE masked_prefs SET sealed = substr(sealed, 1, 8) WHERE key_hash = ?1"},
      {"emptied", "UPDATE masked_prefs SET sealed = x'' WHERE key_hash = ?1"},
      {"text instead of blob", "UPDATE masked_prefs SET sealed = 'x' WHERE key_hash = ?1"},
      {"type changed", "UPDATE masked_prefs SET type = 2 WHERE key_hash = ?1"},
      {"unknown type", "UPDATE masked_prefs SET type = 99 WHERE key_hash = ?1"},
      {"copied from another key",
       "UPDATE masked_prefs SET sealed = (SELECT sealed FROM masked_prefs WHERE key_hash = ?2) "
       "WHERE key_hash = ?1"},
  };
  for (const auto& c : cases) {
    open();  // a fresh store, so each case is reported anew
    log_.messages.clear();
    // The previous case left "lap" at 5; both values are set again so that masked_hash_of can find
    // each entry by its number.
    ASSERT_TRUE(masked().set_int("lap", 42));
    ASSERT_TRUE(masked().set_int("other", 7));
    RawDb raw(dir_.db_file());
    // Both hashes are computed as arguments, before the statement runs, while the entries can
    // still be read.
    raw.query(c.sql, {masked_hash_of(42), masked_hash_of(7)});
    EXPECT_EQ(masked().get_int("lap", -1), -1) << c.label;
    EXPECT_EQ(masked().get_float("lap", -1.0f), -1.0f) << c.label;
    EXPECT_EQ(masked().get_int("lap", -1), -1) << c.label;
    EXPECT_EQ(log_.count_containing("'lap' failed its integrity check"), 1U) << c.label;
    EXPECT_EQ(masked().get_int("other", -1), 7) << c.label;
    ASSERT_TRUE(masked().set_int("lap", 5)) << c.label;  // rewriting mends the entry
    EXPECT_EQ(masked().get_int("lap", -1), 5) << c.label;
  }
}

// The plain file can be edited with any SQLite tool; what does not fit its type is ignored.
TEST_F(PrefsDatabaseTest, HandEditedPlainEntriesThatDoNotFitTheirTypeReadAsAbsent) {
  // 4294967296 is 2^32, which would turn into 0 if cut to 32 bits, so getting the default -1 shows
  // that it was rejected and not wrapped. 1e300 fits SQLite's 64-bit real but not a float. The
  // byte ff cannot occur in UTF-8, and the cast stores it as text unchanged.
  const struct {
    const char* label;
    const char* sql;
  } cases[] = {
      {"int beyond 32 bits", "UPDATE plain_prefs SET value = 4294967296 WHERE key = 'n'"},
      {"int holding text", "UPDATE plain_prefs SET value = 'abc' WHERE key = 'n'"},
      {"int holding NULL", "UPDATE plain_prefs SET value = NULL WHERE key = 'n'"},
      {"unknown type", "UPDATE plain_prefs SET type = 9 WHERE key = 'n'"},
      {"float beyond float range", "UPDATE plain_prefs SET type = 2, value = 1e300 WHERE key = 'n'"},
      {"string holding a blob", "UPDATE plain_prefs SET type = 3, value = x'41' WHERE key = 'n'"},
      {"string not UTF-8", "UPDATE plain_prefs SET type = 3, value = CAST(x'ff' AS TEXT) WHERE key = 'n'"},
  };
  for (const auto& c : cases) {
    open();
    log_.messages.clear();
    // Overwrites the entry that the previous case damaged, so each edit starts from a good one.
    ASSERT_TRUE(prefs().set_int("n", 3));
    RawDb(dir_.db_file()).exec(c.sql);
    EXPECT_EQ(prefs().get_int("n", -1), -1) << c.label;
    EXPECT_EQ(prefs().get_float("n", -1.0f), -1.0f) << c.label;
    EXPECT_EQ(prefs().get_string("n", "def"), "def") << c.label;
    EXPECT_FALSE(prefs().has_key("n")) << c.label;
    EXPECT_TRUE(prefs().list().empty()) << c.label;
    // Five different reads of the damaged entry, the listing included, lead to one message.
    EXPECT_EQ(log_.count_containing("'n'"), 1U) << c.label;
  }
}

// A write SQLite refuses (here a trigger standing in for a full disk) fails
// cleanly: false, reported, the old value kept, and later writes work again.
TEST_F(PrefsDatabaseTest, FailedWritesReturnFalseAndKeepTheOldValue) {
  const struct {
    const char* table;
    PrefsStore* store;
  } cases[] = {{"plain_prefs", &prefs()}, {"masked_prefs", &masked()}};
  for (const auto& c : cases) {
    log_.messages.clear();
    ASSERT_TRUE(c.store->set_int("k", 1));
    RawDb raw(dir_.db_file());
    const std::string table = c.table;
    // RAISE(ABORT) fails the statement with the given text, which the log check below looks for.
    // Inserts and updates are both refused, so that overwriting "k" and adding "new" fail alike.
    raw.exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON " + table + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    raw.exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON " + table + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_FALSE(c.store->set_int("k", 2)) << table;
    EXPECT_FALSE(c.store->set_string("new", "v")) << table;
    // Unlike damaged entries, failed writes are each reported: two refusals, two messages.
    EXPECT_EQ(log_.count_containing("disk full"), 2U) << table;
    EXPECT_EQ(c.store->get_int("k", -1), 1) << table;
    EXPECT_FALSE(c.store->has_key("new")) << table;
    // Trigger names are unique in a database, so these must go before the next case can create its
    // own, as well as for the write below to succeed.
    raw.exec("DROP TRIGGER refuse_insert");
    raw.exec("DROP TRIGGER refuse_update");
    EXPECT_TRUE(c.store->set_int("k", 3)) << table;
    EXPECT_EQ(c.store->get_int("k", -1), 3) << table;
  }
}

// Restores the process umask at the end of a test.
class UmaskGuard {
 public:
  // umask returns the mask it replaces, so one call both sets the new mask and saves the old one.
  explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(saved_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t saved_ = 0;
};

TEST(PrefsFileModes, FolderAndFilesAreOwnerOnlyWhateverTheUmask) {
  // A mask of 0 removes no permission bits, so the modes seen below are what the code itself asked
  // for. Declared first, the guard is destroyed last, after the database has closed.
  const UmaskGuard open_umask(0);
  ScratchDir dir;
  const auto data_dir = dir.path() / "missing" / "data";
  std::string error;
  auto database = PrefsDatabase::open(data_dir, {}, &error);
  ASSERT_NE(database, nullptr) << error;
  ASSERT_TRUE(database->prefs().set_int("k", 1));
  EXPECT_EQ(testing::file_mode(dir.path() / "missing"), 0700U);
  EXPECT_EQ(testing::file_mode(data_dir), 0700U);
  // The -wal and -shm files exist while the database is in use, so they are checked after a write
  // and before it is closed.
  for (const char* name : {"prefs.sqlite3", "prefs.sqlite3-wal", "prefs.sqlite3-shm"}) {
    EXPECT_EQ(testing::file_mode(data_dir / name), 0600U) << name;
  }
  // An existing folder keeps its mode; a file made readable by others is narrowed.
  database.reset();
  // The folder is opened up to 0755 and must stay so, while the file at 0644 must come back to
  // 0600.
  ASSERT_EQ(::chmod(data_dir.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((data_dir / "prefs.sqlite3").c_str(), 0644), 0);
  database = PrefsDatabase::open(data_dir, {}, &error);
  ASSERT_NE(database, nullptr) << error;
  EXPECT_EQ(testing::file_mode(data_dir), 0755U);
  EXPECT_EQ(testing::file_mode(data_dir / "prefs.sqlite3"), 0600U);
  EXPECT_EQ(database->prefs().get_int("k", 0), 1);
}

// The game and the support command may have the file open at once.
TEST_F(PrefsDatabaseTest, TwoOpenDatabasesOnOneFileSeeEachOthersWrites) {
  std::string error;
  auto second = PrefsDatabase::open(dir_.data_dir(), {}, &error);
  ASSERT_NE(second, nullptr) << error;
  ASSERT_TRUE(prefs().set_int("from_first", 1));
  ASSERT_TRUE(second->masked().set_int("from_second", 2));
  EXPECT_EQ(second->prefs().get_int("from_first", 0), 1);
  EXPECT_EQ(masked().get_int("from_second", 0), 2);
  // Closing one connection must not take the shared WAL away from the other, so the first writes
  // once more and then reads the value back after a reopen.
  second.reset();
  ASSERT_TRUE(prefs().set_int("after_close", 3));
  open();
  EXPECT_EQ(prefs().get_int("after_close", 0), 3);
  EXPECT_EQ(masked().get_int("from_second", 0), 2);
}

TEST(PrefsDurability, ASetThatReturnedSurvivesAKilledProcess) {
  ScratchDir dir;
  // The child writes and dies while the parent checks. Failed assertions in the child would be
  // lost with its copy of the process, so it reports trouble through its exit code.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto database = PrefsDatabase::open(dir.data_dir(), {}, nullptr);
    // Exit code 3 means that opening or writing failed, and 4 that the kill did not end the
    // process. Either makes WIFSIGNALED false in the parent, whose message then shows the code.
    if (database == nullptr || !database->prefs().set_int("plain", 11) || !database->masked().set_string("masked", "m")) {
      ::_exit(3);
    }
    ::kill(::getpid(), SIGKILL);  // no destructors, no checkpoint, no close
    ::_exit(4);
  }
  int status = 0;
  // Waiting for the child makes sure that it is dead, and its file locks gone, before the parent
  // opens the same files.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  ASSERT_EQ(WTERMSIG(status), SIGKILL);
  std::string error;
  const auto database = PrefsDatabase::open(dir.data_dir(), {}, &error);
  ASSERT_NE(database, nullptr) << error;
  EXPECT_EQ(database->prefs().get_int("plain", 0), 11);
  EXPECT_EQ(database->masked().get_string("masked", ""), "m");
}

// Files it cannot use are refused with a message naming them, and left untouched.
TEST(PrefsOpen, UnusableFilesAreRefusedAndLeftAsTheyWere) {
  // Each prepare builds one unusable state in a fresh folder, and says is the text that the error
  // must contain, so a refusal for some other reason does not pass. The lambdas capture nothing,
  // which lets them convert to plain function pointers.
  const struct {
    const char* label;
    void (*prepare)(const ScratchDir&);
    const char* says;
  } cases[] = {
      {"data folder is a file",
       [](const ScratchDir& dir) { std::ofstream(dir.data_dir()) << "file"; }, "data"},
      {"not a database",
       [](const ScratchDir& dir) {
         std::filesystem::create_directory(dir.data_dir());
         // 4096 bytes of 'g' lack the header that an SQLite file starts with.
         std::ofstream(dir.db_file()) << std::string(4096, 'g');
       },
       "prefs.sqlite3"},
      {"symlinked file",
       [](const ScratchDir& dir) {
         std::filesystem::create_directory(dir.data_dir());
         // The link's target lies in the scratch folder beside the data folder, so the comparison
         // of contents covers it as well.
         std::ofstream(dir.path() / "elsewhere") << "x";
         std::filesystem::create_symlink(dir.path() / "elsewhere", dir.db_file());
       },
       "prefs.sqlite3"},
      {"newer schema",
       [](const ScratchDir& dir) {
         (void)PrefsDatabase::open(dir.data_dir(), {}, nullptr);
         // The open just before creates a valid database, so the raised version number is all that
         // is wrong with it.
         RawDb(dir.db_file()).exec("PRAGMA user_version = 2");
       },
       "newer"},
      {"damaged secret",
       [](const ScratchDir& dir) {
         (void)PrefsDatabase::open(dir.data_dir(), {}, nullptr);
         // The secret's row stays but holds just two bytes, which must be refused as damaged and
         // not treated as absent.
         RawDb(dir.db_file()).exec("UPDATE prefs_meta SET value = x'0102' WHERE name = 'masked_secret'");
       },
       "damaged"},
      // A new secret would leave every masked entry unreadable for good.
      {"secret missing beside masked entries",
       [](const ScratchDir& dir) {
         auto database = PrefsDatabase::open(dir.data_dir(), {}, nullptr);
         // A failed assertion here returns from the lambda alone; the loop would go on with the
         // case and fail there.
         ASSERT_TRUE(database && database->masked().set_string("guid", "g"));
         // Closed before the edit, so the raw connection works on a database that nobody else has
         // open.
         database.reset();
         RawDb(dir.db_file()).exec("DELETE FROM prefs_meta WHERE name = 'masked_secret'");
       },
       "missing while masked entries exist"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    c.prepare(dir);
    // Read after prepare and before the open, so that a file created, changed or removed by the
    // refused open shows up as a difference.
    const std::string before = testing::read_folder_bytes(dir.path());
    std::string error;
    EXPECT_EQ(PrefsDatabase::open(dir.data_dir(), {}, &error), nullptr) << c.label;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.label << ": " << error;
    EXPECT_EQ(testing::read_folder_bytes(dir.path()), before) << c.label;
  }
}

}  // namespace
}  // namespace poromina::platform
