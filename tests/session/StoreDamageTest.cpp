// A damaged data folder never makes the player a new one: each case stores a
// player through the real preference files, damages the folder the way a
// crash, a full disk or a bad sector would, starts the session again and
// compares the guid handed to the link (it goes into HELLO) with the first
// one. The damaged files must still be there, byte for byte.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "linkwell/scripted/ScriptedLink.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/KeptPrefs.h"
#include "platform/prefs/PrefsDatabase.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"
#include "tests/support/TempFolder.h"

namespace poromina {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// The store the session runs on, and the copy beside it from which a damaged store is recovered.
// Both are damaged by name in the cases below.
constexpr const char* kStore = "prefs.sqlite3";
constexpr const char* kCopy = "prefs-copy.sqlite3";

// One instance serves the whole process, so its recorded calls last from one start to the next
// until reset() is called.
linkwell::scripted::ScriptedLink& link() { return linkwell::scripted::ScriptedLink::instance(); }

// A file that cannot be opened reads as empty, the same as a file of 0 bytes.
Bytes read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// caller goes on.
void write_bytes(const fs::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file of the folder but the WAL index, which SQLite rebuilds at will.
std::map<std::string, Bytes> folder_files(const fs::path& folder) {
  // Keyed by file name, so comparing two of these maps notices a renamed, added or missing file as
  // well as a changed byte. A write-ahead log is included.
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with("-shm")) files[name] = read_bytes(entry.path());
  }
  return files;
}

// Opened without the create flag: a missing store fails the test here instead of turning into a
// new, empty database.
void sql(const fs::path& file, const std::string& statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Returns the first column of the first row, or -1 when the file cannot be opened, the query is
// not accepted or no row comes back. The handle is closed even after a failed open, since SQLite
// may hand one out in that case too.
std::int64_t number(const fs::path& file, const std::string& query) {
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      value = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return value;
}

// XOR with a non-zero mask always changes the byte. Offset 3 of a store is the "i" of the "SQLite
// format 3" header: 0x69 becomes 0x33, and SQLite no longer takes the file for a database.
void flip_byte(const fs::path& file, std::size_t at) {
  Bytes bytes = read_bytes(file);
  ASSERT_LT(at, bytes.size()) << file;
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  write_bytes(file, bytes);
}

// Flips one byte of the blob in the first row `where` selects.
void flip_blob_byte(const fs::path& file, const std::string& table, const std::string& column,
                    const std::string& where, int at) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // SQLite binds values, not table or column names, so these are joined into the text. The rowid
  // is fetched along with the blob so that the update hits the very same row.
  const std::string select = "SELECT rowid, " + column + " FROM " + table + " WHERE " + where;
  ASSERT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << select;
  const std::int64_t rowid = sqlite3_column_int64(st, 0);
  const auto* blob = static_cast<const char*>(sqlite3_column_blob(st, 1));
  // The copy has to be made before the finalize, which ends the life of the blob pointer.
  Bytes bytes(blob, blob + sqlite3_column_bytes(st, 1));
  sqlite3_finalize(st);
  ASSERT_LT(static_cast<std::size_t>(at), bytes.size());
  // One bit changes and the length stays the same. The database remains well formed for SQLite, so
  // the damage can be noticed only by whoever checks the value itself.
  bytes[static_cast<std::size_t>(at)] = static_cast<char>(bytes[static_cast<std::size_t>(at)] ^ 0x01);
  const std::string update = "UPDATE " + table + " SET " + column + " = ?1 WHERE rowid = ?2";
  ASSERT_EQ(sqlite3_prepare_v2(db, update.c_str(), -1, &st, nullptr), SQLITE_OK);
  sqlite3_bind_blob(st, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 2, rowid);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// The masked guid is the only sealed value of 36 + 29 bytes.
void flip_sealed_guid_byte(const fs::path& file) {
  // The length picks out the row: 36 characters of guid and 29 bytes of sealing make 65. Should
  // the sealed format change its overhead, this number must follow.
  flip_blob_byte(file, "masked_prefs", "sealed", "length(sealed) = 65", 20);
}

// Overwrites the table's root page inside the file. SQLite counts pages from 1, so page 5 with a
// size of 4096 begins at 4 * 4096 = 16384.
void damage_masked_page(const fs::path& file) {
  const std::int64_t page = number(file, "SELECT rootpage FROM sqlite_schema WHERE name = 'masked_prefs'");
  const std::int64_t size = number(file, "PRAGMA page_size");
  ASSERT_GT(page, 0);
  Bytes bytes = read_bytes(file);
  const auto from = static_cast<std::size_t>((page - 1) * size);
  // The page must lie within the main file; one that exists only in the write-ahead log could not
  // be damaged this way.
  ASSERT_LE(from + static_cast<std::size_t>(size), bytes.size());
  // The first 8 bytes of the page header stay, so the page still claims to be what it was while
  // its contents are nonsense.
  for (std::size_t i = from + 8; i < from + static_cast<std::size_t>(size); ++i) bytes[i] = '\x55';
  write_bytes(file, bytes);
}

// What one start showed, copied out so that it outlives the engine and the stores.
struct Start {
  std::string hello_guid;  // what network_init got; "" when no identity
  std::string problem;     // the session's identity problem
  std::string name;
  // Lines from the opening of the stores and from the engine, in one list; a count over it covers
  // both.
  std::vector<std::string> log;
};

// One start of the session on the folder, with the scripted link.
Start start_session(const fs::path& data, const std::function<void(SingletonScript&)>& after = {}) {
  Start seen;
  std::string why;
  // Opened before the engine is built and therefore destroyed after it, which matters because the
  // engine's services hold plain pointers into it.
  auto kept = platform::KeptPrefs::open(data, [&seen](std::string_view line) { seen.log.emplace_back(line); }, &why);
  EXPECT_NE(kept, nullptr) << why;
  if (kept == nullptr) return seen;
  // Drops the calls of earlier starts; otherwise an old network_init could pass for this one's.
  link().reset();
  drivers::HeadlessBackend backend{{720, 1280}};
  engine::VirtualClock clock;
  engine::Engine engine({}, backend, clock);
  engine.services().prefs = &kept->prefs();
  engine.services().masked_prefs = &kept->masked();
  engine.services().prefs_keeper = kept.get();
  engine.services().monotonic_clock = &clock;
  // Attached before the session is created, so that what it logs while loading is caught.
  engine.add_log_sink([&seen](std::string_view line) { seen.log.emplace_back(line); });
  SingletonScript& session = SingletonScript::Instance(engine);
  // One frame of a sixtieth of a second: the server link starts in it and calls network_init.
  clock.advance(1.0 / 60.0);
  engine.step();
  for (const auto& call : link().calls()) {
    // The arguments are 0, guid, name and 11, so the guid is at index 1. Without such a call the
    // field stays empty, the same as for a session without an identity.
    if (call.name == "network_init") seen.hello_guid = call.args.at(1);
  }
  seen.problem = session.identity_problem();
  seen.name = session.pname;
  // Runs after the fields above are taken, so what it stores does not show in this result but only
  // in a later start. It may also end the process, as the kill test does.
  if (after) after(session);
  engine.quit();
  return seen;
}

// The first-run answers, stored as the start scene stores them.
void answer_first_run(SingletonScript& session) {
  // Writes go straight to the plain store, so the running session's own pname does not change. The
  // closing save_progress is what makes the answers count as kept in the kill test.
  platform::PrefsStore& plain = *session.engine().services().prefs;
  plain.set_string(keys::kName, "Mina");
  plain.set_int(keys::kCountry, 1);
  plain.set_int(keys::kPrefecture, 14);
  session.save_progress();
}

class StoreDamage : public ::testing::Test {
 protected:
  // A folder inside the temporary one, so that a test can delete it whole and let the next start
  // create it again.
  fs::path data() const { return folder_.path() / "data"; }
  fs::path file(const char* name) const { return data() / name; }

  // A player who answered the first run.
  std::string stored_player() {
    const Start first = start_session(data(), answer_first_run);
    // An empty guid here would let a later comparison of two empty strings pass.
    EXPECT_FALSE(first.hello_guid.empty());
    return first.hello_guid;
  }

  testing::TempFolder folder_{"store-damage"};
};

// One kind of damage and what the next start must make of it.
struct DamageCase {
  const char* name;
  std::function<void(const fs::path& data)> damage;
  // Empty for the case that removes the store, since nothing damaged is left to preserve.
  std::vector<const char*> damaged;  // files whose bytes must survive somewhere
  bool recoverable;
};

TEST_F(StoreDamage, TheSameGuidReachesTheServerOrNoneAtAll) {
  const DamageCase cases[] = {
      {"a byte of the masked guid flipped", [](const fs::path& d) { flip_sealed_guid_byte(d / kStore); }, {kStore}, true},
      {"the masked secret removed",
       [](const fs::path& d) { sql(d / kStore, "DELETE FROM prefs_meta WHERE name = 'masked_secret'"); }, {kStore}, true},
      {"a byte of the masked secret flipped",
       [](const fs::path& d) { flip_blob_byte(d / kStore, "prefs_meta", "value", "name = 'masked_secret'", 7); },
       {kStore}, true},
      {"a page of the masked table damaged", [](const fs::path& d) { damage_masked_page(d / kStore); }, {kStore}, true},
      {"cut to 100 bytes", [](const fs::path& d) { fs::resize_file(d / kStore, 100); }, {kStore}, true},
      {"cut to 4096 bytes", [](const fs::path& d) { fs::resize_file(d / kStore, 4096); }, {kStore}, true},
      {"cut to 16384 bytes", [](const fs::path& d) { fs::resize_file(d / kStore, 16384); }, {kStore}, true},
      {"header damaged", [](const fs::path& d) { flip_byte(d / kStore, 3); }, {kStore}, true},
      {"cut to 0 bytes", [](const fs::path& d) { fs::resize_file(d / kStore, 0); }, {kStore}, true},
      {"the store removed", [](const fs::path& d) { fs::remove(d / kStore); }, {}, true},
      {"the copy damaged, the store whole", [](const fs::path& d) { fs::resize_file(d / kCopy, 4096); }, {kCopy}, true},
      {"both damaged",
       [](const fs::path& d) {
         // The store stays a readable database with a broken guid and the copy is cut short, so
         // neither of them can supply the identity.
         flip_sealed_guid_byte(d / kStore);
         fs::resize_file(d / kCopy, 16384);
       },
       {kStore, kCopy}, false},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with a new player and so with a new guid; a leftover from the case before
    // cannot match.
    fs::remove_all(data());
    const std::string guid = stored_player();
    c.damage(data());
    // Taken after the damage and before the next start: these are the bytes that must survive.
    const auto damaged_files = folder_files(data());

    const Start later = start_session(data());
    const auto after = folder_files(data());
    for (const char* name : c.damaged) {
      bool kept = false;
      // Searches under any name, because recovery may set the damaged file aside under another
      // one.
      for (const auto& [other, bytes] : after) kept = kept || bytes == damaged_files.at(name);
      EXPECT_TRUE(kept) << name << " was overwritten";
    }
    if (c.recoverable) {
      EXPECT_EQ(later.hello_guid, guid);
      EXPECT_EQ(later.name, "Mina");
      EXPECT_TRUE(later.problem.empty()) << later.problem;
      // A further start shows that the recovery lasts and did not work just once.
      EXPECT_EQ(start_session(data()).hello_guid, guid) << "and on the start after";
    } else {
      EXPECT_EQ(later.hello_guid, "") << "no new player";
      EXPECT_NE(later.problem.find("cannot be read"), std::string::npos) << later.problem;
      // Stricter than the check above: with nothing to recover from, even names must stay the
      // same, and no new file may appear.
      EXPECT_EQ(after, damaged_files) << "both files kept as they are";
    }
  }
}

// A first start killed at several moments, and then a byte of whatever the
// write-ahead log holds flipped: the identity was already in the main file.
TEST_F(StoreDamage, AFirstStartKilledAtAnyMomentKeepsItsGuid) {
  // until_kill runs in the child just before it dies. answers_kept is true only where
  // save_progress was called; in the second moment the name is written without it, so the test
  // demands nothing of the name there.
  const struct {
    const char* name;
    std::function<void(SingletonScript&)> until_kill;
    bool answers_kept;
  } moments[] = {
      {"after the identity is stored", [](SingletonScript&) {}, false},
      {"while the first-run answers are stored",
       [](SingletonScript& s) {
         s.engine().services().prefs->set_string(keys::kName, "Mina");
         s.engine().services().prefs->set_int(keys::kCountry, 1);
       },
       false},
      {"after the first-run answers", answer_first_run, true},
      {"in play, after a gauge write",
       [](SingletonScript& s) {
         // The answers are saved and the gauge write comes after. The answers must outlast the
         // kill even if that last write is lost.
         answer_first_run(s);
         s.engine().services().masked_prefs->set_int(keys::kGauge, 1350);
       },
       true},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.name);
    fs::remove_all(data());
    // The child makes its own guid, and its memory is not shared with the parent, so the guid
    // comes back through a pipe.
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_ends[0]);
      // The callback ends the process, so start_session returns only if the stores did not open.
      // The child leaves through _exit, which runs neither the parent's test teardown nor its
      // destructors; codes 3 and 4 are normal exits and fail the WIFSIGNALED check below.
      start_session(data(), [&](SingletonScript& s) {
        moment.until_kill(s);
        const std::string guid = s.guid;
        if (::write(pipe_ends[1], guid.data(), guid.size()) < 0) ::_exit(3);
        ::kill(::getpid(), SIGKILL);  // no destructors, no checkpoint at close
      });
      ::_exit(4);
    }
    ::close(pipe_ends[1]);
    // Longer than the 36 characters of a guid, so one read takes it whole.
    char buffer[64] = {};
    // Waits until the child has written or is gone. The parent closes its own write end first,
    // otherwise a child that died early would leave this read waiting forever; as it is, the read
    // returns 0 and the check on got fails.
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    ::close(pipe_ends[0]);
    int status = 0;
    // The child must be gone before its files are touched.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GT(got, 0);
    const std::string guid(buffer, static_cast<std::size_t>(got));

    const fs::path wal = file(kStore).string() + "-wal";
    // A WAL file has a 32-byte header and then frames with 24-byte headers, so offset 40 falls on
    // the salt of the first frame. A salt that does not match makes SQLite disregard this frame
    // and those after it, which leaves just what had reached the main file.
    if (fs::exists(wal) && fs::file_size(wal) > 64) flip_byte(wal, 40);  // in the first frame's header
    const Start later = start_session(data());
    EXPECT_EQ(later.hello_guid, guid);
    if (moment.answers_kept) {
      EXPECT_EQ(later.name, "Mina");
    }
  }
}

// Damage that comes after the start's check (or a store without a keeper):
// the session itself tells an unreadable guid from an absent one.
TEST_F(StoreDamage, AGuidThatCannotBeReadIsNeverReplaced) {
  const std::string guid = stored_player();
  flip_sealed_guid_byte(file(kStore));
  std::string why;
  // Opens the database directly, without KeptPrefs and without setting a prefs_keeper, so nothing
  // restores the guid from the copy before the session reads it.
  auto database = platform::PrefsDatabase::open(data(), {}, &why);
  ASSERT_NE(database, nullptr) << why;
  link().reset();
  drivers::HeadlessBackend backend{{720, 1280}};
  engine::VirtualClock clock;
  engine::Engine engine({}, backend, clock);
  engine.trace().capture_in_memory(true);
  engine.services().prefs = &database->prefs();
  engine.services().masked_prefs = &database->masked();
  SingletonScript& session = SingletonScript::Instance(engine);
  EXPECT_TRUE(session.guid.empty());
  EXPECT_NE(session.identity_problem().find("integrity check"), std::string::npos) << session.identity_problem();
  // A newly written guid would be readable, so an unreadable one proves that the old bytes were
  // left in place.
  EXPECT_TRUE(database->masked().lookup(keys::kGuid).is_unreadable()) << "not written over";
  int lines = 0;
  for (const auto& e : engine.trace().captured()) {
    // The event type is tested first because other events need not have a text field. The result
    // is a bool, adding 0 or 1.
    lines += e["event"] == "log" && e["text"].get<std::string>().find("identity cannot be read") != std::string::npos;
  }
  EXPECT_EQ(lines, 1);
  engine.quit();
  EXPECT_NE(guid, "");
}

// Keeps the twelve permission bits, so the result compares directly with the mode a case has set.
unsigned mode_of(const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()) & 07777U; }

// Counts the lines that contain the text; a line with two occurrences still counts once.
int lines_with(const std::vector<std::string>& log, std::string_view text) {
  int n = 0;
  for (const std::string& line : log) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// Taking the write bit away is the player's choice: the stored player plays,
// the game says once that progress is not saved, and writes nothing.
TEST_F(StoreDamage, AReadOnlyFolderOrFilePlaysTheStoredPlayerAndSaysOnceThatNothingIsSaved) {
  const struct {
    const char* name;
    // Joined to the data folder, an empty name yields the folder itself.
    const char* made_read_only;  // under the data folder; "" is the folder itself
    fs::perms mode;
  } cases[] = {{"read-only folder", "", fs::perms(0500)}, {"read-only store file", kStore, fs::perms(0400)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // Comes before remove_all, since deleting the entries needs write permission on the folder,
    // which an unfinished earlier round may have left without. In the first round there is no
    // folder yet, hence the ignored error.
    fs::permissions(data(), fs::perms(0700), ignored);
    fs::remove_all(data());
    const std::string guid = stored_player();
    const fs::path target = data() / c.made_read_only;
    // Set after the player is stored, because that start has to write.
    fs::permissions(target, c.mode);
    const auto before = folder_files(data());
    // Three attempts to write, in both stores and through save_progress; together they may cause a
    // single log line and no change in the files.
    const Start later = start_session(data(), [](SingletonScript& s) {
      s.engine().services().masked_prefs->set_int(keys::kGauge, 5);
      s.engine().services().prefs->set_string(keys::kName, "Other");
      s.save_progress();
    });
    EXPECT_EQ(later.hello_guid, guid);
    // The name was read before the callback stored "Other", so this checks loading alone. That
    // "Other" was not kept is shown by the comparison of the files.
    EXPECT_EQ(later.name, "Mina");
    EXPECT_EQ(lines_with(later.log, "progress cannot be saved"), 1);
    EXPECT_EQ(folder_files(data()), before) << "nothing written, nothing reset";
    // The game must not give itself the write permission back.
    EXPECT_EQ(mode_of(target), static_cast<unsigned>(c.mode));
    // Both modes are restored whichever of the two was changed, so the folder can be deleted in
    // the next round and at the end of the test.
    fs::permissions(data(), fs::perms(0700));
    fs::permissions(file(kStore), fs::perms(0600));
  }
}

}  // namespace
}  // namespace poromina
