/*
 * Checks how the session takes a player's guid, lap and gauge over from encrypted entries in the
 * plain store into the masked store. A test places encrypted vectors, starts a session, then reads
 * the session, the masked store and the log. For a later start, a second engine gets a copy of the
 * first one's services and so works on the same stores. The update flag marks the takeover as
 * done; further cases take away the key file, a value, a write or the flag itself and check which
 * identity and progress remain.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sqlite3.h>

#include <map>
#include <set>

#include "platform/prefs/PrefsDatabase.h"
#include "platform/settings/Settings.h"
#include "session/PersistedKeys.h"
#include "tests/session/LegacyVectors.h"
#include "tests/support/SessionFixture.h"
#include "tests/support/TempFolder.h"

namespace poromina {
namespace {

using testing::legacy_data;
using testing::legacy_vector;

constexpr const char* kLegacyGuid = "6f1c2a7e-5b3d-4c8e-9a01-23456789abcd";
constexpr const char* kStoredGuid = "0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f";

// A masked store whose writes of chosen keys never reach storage.
class RefusingStore final : public platform::PrefsStore {
 public:
  explicit RefusingStore(std::set<std::string> refused) : PrefsStore({}), refused_(std::move(refused)) {}
  std::vector<platform::PrefsEntry> list() const override { return {}; }

 protected:
  platform::PrefsRead read(std::string_view key) const override {
    const auto found = entries_.find(std::string(key));
    return found == entries_.end() ? platform::PrefsRead::absent() : platform::PrefsRead::found(found->second);
  }
  // False reports the write as failed. A refused key keeps its earlier state, so after a refused
  // first write it still reads as absent.
  bool write(std::string_view key, const platform::PrefsValue& value) override {
    if (refused_.contains(std::string(key))) return false;
    entries_[std::string(key)] = value;
    return true;
  }

 private:
  std::set<std::string> refused_;
  std::map<std::string, platform::PrefsValue> entries_;
};

class CarryOver : public testing::SessionFixture {
 protected:
  CarryOver() {
    settings.legacy_key_file = legacy_data("test-legacy.key");
    engine.services().settings = &settings;
  }

  // The arguments name encrypted vectors, not values, and a null leaves that entry as it is. A
  // vector may go under another key, which the first test uses to swap lap and gauge.
  void store_legacy(const char* lap, const char* gauge, const char* guid) {
    if (lap != nullptr) plain.set_string(keys::kLap, legacy_vector(lap));
    if (gauge != nullptr) plain.set_string(keys::kGauge, legacy_vector(gauge));
    if (guid != nullptr) plain.set_string(keys::kGuid, legacy_vector(guid));
  }

  int log_lines_containing(std::string_view text) const {
    int n = 0;
    for (const auto& e : events("log")) n += e["text"].get<std::string>().find(text) != std::string::npos;
    return n;
  }

  platform::Settings settings;
};

TEST_F(CarryOver, FirstStartCarriesTheLegacyValuesOverAndNeverReadsThemAgain) {
  // The gauge vector decrypts to " 250 " with a space at each end; the session still has to arrive
  // at 250.
  store_legacy("lap_3", "gauge_250_spaced", "guid");
  {
    SingletonScript& s = start_session();
    EXPECT_EQ(s.current_lap.get(), 3);
    EXPECT_EQ(s.gauge.get(), 250);
    EXPECT_EQ(s.guid, kLegacyGuid);
    EXPECT_EQ(masked.get_int(keys::kLap, -1), 3);
    EXPECT_EQ(masked.get_int(keys::kGauge, -1), 250);
    EXPECT_EQ(masked.get_string(keys::kGuid, ""), kLegacyGuid);
    EXPECT_EQ(masked.get_int(keys::kUpdateVersion11Flag, 0), 1);
    EXPECT_EQ(link().calls().at(0).args.at(1), kLegacyGuid) << "the server knows the player by it";
    engine.quit();
  }
  // The legacy entries stay; a later start reads only the masked ones, and
  // not even the key file.
  EXPECT_TRUE(plain.has_key(keys::kGuid));
  // Lap and gauge are swapped here, so a second reading would give lap 250 and gauge 3 instead of
  // 3 and 250.
  store_legacy("gauge_250", "lap_3", nullptr);
  settings.legacy_key_file = legacy_data("no-such.key");
  drivers::HeadlessBackend backend2{{720, 1280}};
  engine::Engine second({}, backend2, clock);
  second.trace().capture_in_memory(true);
  second.services() = engine.services();
  SingletonScript& later = SingletonScript::Instance(second);
  EXPECT_EQ(later.current_lap.get(), 3);
  EXPECT_EQ(later.gauge.get(), 250);
  EXPECT_EQ(later.guid, kLegacyGuid);
  for (const auto& e : second.trace().captured()) EXPECT_NE(e["event"], "log") << e.dump();
  second.quit();
}

TEST_F(CarryOver, WithoutAUsableKeyFileNothingIsCarriedOverAndTheLogSaysWhyOnce) {
  // The first path cannot be read and the second is not a key file; both must end in the same
  // single line that names the path.
  for (const char* key_file : {"no-such.key", "make_vectors.sh"}) {
    SCOPED_TRACE(key_file);
    plain.set_string(keys::kLap, legacy_vector("lap_3"));
    plain.set_string(keys::kGauge, legacy_vector("gauge_250"));
    plain.set_string(keys::kGuid, legacy_vector("guid"));
    settings.legacy_key_file = legacy_data(key_file);
    drivers::HeadlessBackend b{{720, 1280}};
    engine::Engine e({}, b, clock);
    e.trace().capture_in_memory(true);
    // New for each turn: the first turn's session stores a new player, and the next turn would
    // otherwise find that identity instead of starting without one.
    platform::MemoryPrefsStore fresh_masked;
    e.services() = engine.services();
    e.services().masked_prefs = &fresh_masked;
    SingletonScript& s = SingletonScript::Instance(e);
    EXPECT_NE(s.guid, kLegacyGuid);
    EXPECT_EQ(s.gauge.get(), 1300);
    EXPECT_EQ(s.current_lap.get(), 0);
    int lines = 0;
    for (const auto& ev : e.trace().captured()) {
      if (ev["event"] == "log") {
        ++lines;
        EXPECT_NE(ev["text"].get<std::string>().find("legacy values are not carried over: " + legacy_data(key_file)),
                  std::string::npos)
            << ev.dump();
      }
    }
    // Three legacy entries are present, but the unusable key is reported once, not once for each.
    EXPECT_EQ(lines, 1);
    e.quit();
  }
}

// Once an installed client looked for the key in its build's source tree:
// it found none, made a new player and set the flag, and the old identity
// was never read again. Now the flag waits for a start that has the key.
TEST_F(CarryOver, AStartWithoutTheKeyFileLeavesTheCarryOverToALaterStartWithIt) {
  store_legacy("lap_3", "gauge_250", "guid");
  settings.legacy_key_file = legacy_data("no-such.key");
  std::string interim_guid;
  {
    SingletonScript& s = start_session();
    interim_guid = s.guid;
    EXPECT_NE(s.guid, kLegacyGuid);
    EXPECT_EQ(masked.get_int(keys::kUpdateVersion11Flag, 0), 0) << "left unset";
    EXPECT_EQ(log_lines_containing("legacy values are not carried over"), 1);
    engine.quit();
  }
  settings.legacy_key_file = legacy_data("test-legacy.key");
  drivers::HeadlessBackend backend2{{720, 1280}};
  engine::Engine later({}, backend2, clock);
  later.trace().capture_in_memory(true);
  later.services() = engine.services();
  SingletonScript& s = SingletonScript::Instance(later);
  // The interim player was already stored, yet the legacy guid wins, because the unset flag says
  // the takeover is still open and the key is now there.
  EXPECT_EQ(s.guid, kLegacyGuid);
  EXPECT_EQ(s.current_lap.get(), 3);
  EXPECT_EQ(s.gauge.get(), 250);
  EXPECT_EQ(masked.get_string(keys::kGuid, ""), kLegacyGuid);
  EXPECT_EQ(masked.get_int(keys::kUpdateVersion11Flag, 0), 1);
  int replaced = 0;
  for (const auto& e : later.trace().captured()) {
    if (e["event"] == "log") replaced += e["text"].get<std::string>().find("replaces " + interim_guid) != std::string::npos;
  }
  EXPECT_EQ(replaced, 1) << "the replaced identity is named in the log";
  later.quit();
}

// A damaged block decrypts to garbage that the server would refuse on every
// start; it reads as absent, so the player gets a working identity.
TEST_F(CarryOver, ALegacyGuidThatIsNotWellFormedReadsAsAbsent) {
  store_legacy("lap_3", "gauge_250", "guid_bad_block");
  SingletonScript& s = start_session();
  EXPECT_NE(s.guid, kLegacyGuid);
  EXPECT_EQ(s.guid.size(), 36U);
  EXPECT_EQ(s.guid.find_first_not_of("0123456789abcdef-"), std::string::npos) << s.guid;
  // The lap is taken over even though the guid is not. The gauge goes with the identity: the
  // legacy 250 is dropped for the 1300 of a new player.
  EXPECT_EQ(s.current_lap.get(), 3);
  EXPECT_EQ(s.gauge.get(), 1300) << "a new identity's gauge";
  EXPECT_EQ(masked.get_int(keys::kUpdateVersion11Flag, 0), 1);
  EXPECT_EQ(log_lines_containing("legacy value \"guid\" is not a well-formed guid"), 1);
  EXPECT_EQ(link().calls().at(0).args.at(1), s.guid);
}

TEST_F(CarryOver, AnUndecodableLegacyValueIsLoggedOnceAndReadsAsAbsent) {
  store_legacy("lap_3", nullptr, "guid");
  plain.set_string(keys::kGauge, legacy_vector("gauge_250_other_key"));
  SingletonScript& s = start_session();
  EXPECT_EQ(s.current_lap.get(), 3);
  EXPECT_EQ(s.guid, kLegacyGuid);
  // The identity was carried over, so this is not a new player: the unreadable gauge becomes 0,
  // not 1300.
  EXPECT_EQ(s.gauge.get(), 0);
  EXPECT_EQ(log_lines_containing("legacy value \"gauge\" cannot be read (bad padding); treated as absent"), 1);
  EXPECT_EQ(log_lines_containing("legacy"), 1);
}

// The mended fault: a first run stored guid, lap and gauge, and then only
// the carry-over flag is missing, damaged or cannot be written.
struct MendCase {
  const char* name;
  bool flag_writable;
};

void PrintTo(const MendCase& c, std::ostream* os) { *os << c.name; }

class IdentityMend : public CarryOver, public ::testing::WithParamInterface<MendCase> {};

TEST_P(IdentityMend, AStoredIdentityIsKeptWhenTheFlagIsMissing) {
  // An empty set refuses nothing: the flag is then merely absent at the start and the session can
  // set it.
  RefusingStore store(GetParam().flag_writable ? std::set<std::string>{}
                                               : std::set<std::string>{keys::kUpdateVersion11Flag});
  store.set_string(keys::kGuid, kLegacyGuid);  // carried over by an earlier start
  // Unlike the interim player above, the stored guid equals the legacy one here. Lap 4 and gauge
  // 900 stand for progress made since the takeover and must win over the encrypted 3 and 250.
  store.set_int(keys::kLap, 4);
  store.set_int(keys::kGauge, 900);
  engine.services().masked_prefs = &store;
  store_legacy("lap_3", "gauge_250", "guid");  // the lap and gauge must not be read again
  SingletonScript& s = start_session();
  EXPECT_EQ(s.guid, kLegacyGuid);
  EXPECT_EQ(s.current_lap.get(), 4);
  EXPECT_EQ(s.gauge.get(), 900);
  EXPECT_EQ(store.get_string(keys::kGuid, ""), kLegacyGuid);
  EXPECT_EQ(store.get_int(keys::kLap, 0), 4);
  EXPECT_EQ(store.get_int(keys::kGauge, 0), 900);
  // A refused write leaves the key absent, so the read returns its default of 0.
  EXPECT_EQ(store.get_int(keys::kUpdateVersion11Flag, 0), GetParam().flag_writable ? 1 : 0);
  EXPECT_EQ(log_lines_containing("session: could not store \"update_version11_flag\""),
            GetParam().flag_writable ? 0 : 1);
  EXPECT_EQ(log_lines_containing("legacy"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentityMend,
                         ::testing::Values(MendCase{"flag_absent", true}, MendCase{"flag_write_fails", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CarryOver, AFailedIdentityWriteIsLoggedAndStoredValuesAreNotReplacedByDefaults) {
  // A run whose guid write failed left a lap behind; there are no legacy values.
  RefusingStore store({keys::kGuid});
  // With neither guid nor flag in the store the session makes a new identity, but a lap that is
  // there must stay 5 and not fall back to 0.
  store.set_int(keys::kLap, 5);
  engine.services().masked_prefs = &store;
  SingletonScript& s = start_session();
  EXPECT_EQ(s.current_lap.get(), 5);
  EXPECT_EQ(store.get_int(keys::kLap, 0), 5);
  EXPECT_FALSE(s.guid.empty()) << "the player plays on with the identity in memory";
  EXPECT_EQ(log_lines_containing("session: could not store \"guid\""), 1);
}

// The same fault in the real preference file: damage only the masked flag.
std::set<std::string> masked_key_hashes(const std::filesystem::path& file) {
  std::set<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // If the statement cannot be prepared, st stays null: the loop is skipped, finalizing null
    // does nothing, and the caller gets an empty set.
    sqlite3_prepare_v2(db, "SELECT hex(key_hash) FROM masked_prefs", -1, &st, nullptr);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      out.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
  }
  // Outside the branch because sqlite3_open usually hands out a handle even when it fails, and
  // that handle needs closing too.
  sqlite3_close(db);
  return out;
}

// Keeps the row and its key hash and replaces just the sealed value with four bytes. key_hash has
// to be text from hex(), as masked_key_hashes() returns it, or the WHERE matches no row and the
// change count is 0 instead of 1. A failing ASSERT leaves this function only; the calling test
// goes on.
void damage_masked_entry(const std::filesystem::path& file, const std::string& key_hash) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const std::string sql = "UPDATE masked_prefs SET sealed = x'00112233' WHERE hex(key_hash) = '" + key_hash + "'";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
}

// Finds the flag's row without knowing how keys are hashed: the hashes listed before the flag is
// stored are compared with those listed afterwards, and the new one is the flag's.
TEST(IdentityInThePreferenceFile, ADamagedFlagDoesNotMakeANewPlayer) {
  testing::TempFolder folder;
  const std::filesystem::path file = folder.path() / std::string(platform::PrefsDatabase::kFileName);
  std::string why;
  std::string first_guid;
  std::string flag_hash;
  {
    auto db = platform::PrefsDatabase::open(folder.path(), {}, &why);
    ASSERT_TRUE(db) << why;
    db->masked().set_string(keys::kGuid, kStoredGuid);
    db->masked().set_int(keys::kLap, 2);
    db->masked().set_int(keys::kGauge, 640);
    // This reads through a second connection while the store is open, so the three values must be
    // committed by now, or their hashes could be taken for the flag's.
    const auto before = masked_key_hashes(file);
    db->masked().set_int(keys::kUpdateVersion11Flag, 1);
    for (const std::string& h : masked_key_hashes(file)) {
      if (!before.contains(h)) flag_hash = h;
    }
  }
  ASSERT_FALSE(flag_hash.empty());
  damage_masked_entry(file, flag_hash);

  auto db = platform::PrefsDatabase::open(folder.path(), {}, &why);
  ASSERT_TRUE(db) << why;
  // The damage has to show as an absent flag before the session starts, or the checks below would
  // pass without testing the repair.
  ASSERT_EQ(db->masked().get_int(keys::kUpdateVersion11Flag, 0), 0) << "the store reports the damaged flag absent";
  drivers::HeadlessBackend backend{{720, 1280}};
  engine::VirtualClock clock;
  engine::Engine engine({}, backend, clock);
  engine.services().prefs = &db->prefs();
  engine.services().masked_prefs = &db->masked();
  SingletonScript& s = SingletonScript::Instance(engine);
  EXPECT_EQ(s.guid, kStoredGuid);
  EXPECT_EQ(s.current_lap.get(), 2);
  EXPECT_EQ(s.gauge.get(), 640);
  EXPECT_EQ(db->masked().get_int(keys::kUpdateVersion11Flag, 0), 1) << "set again";
  EXPECT_EQ(db->masked().get_int(keys::kGauge, 0), 640);
  engine.quit();
}

}  // namespace
}  // namespace poromina
