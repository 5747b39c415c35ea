// Behaviour every PrefsStore must share: the in-memory one used by other
// parts' tests, the plain store and the masked store, in SQLite and in the
// browser's storage.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "FakeBrowserStorage.h"
#include "PrefsTestSupport.h"
#include "platform/prefs/BrowserPrefs.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "platform/prefs/PrefsDatabase.h"

namespace poromina::platform {
namespace {

using testing::LogRecorder;
using testing::ScratchDir;

// The plain and masked kinds of a pair open the same object and differ only in which of its two
// stores store() hands out.
enum class StoreKind { memory, plain, masked, browser_plain, browser_masked };

// With no default in the switch, the compiler can warn when a new kind is not named here;
// browser_masked breaks out so that every path still ends in a return.
std::string_view kind_name(StoreKind kind) {
  switch (kind) {
    case StoreKind::memory: return "Memory";
    case StoreKind::plain: return "Plain";
    case StoreKind::masked: return "Masked";
    case StoreKind::browser_plain: return "BrowserPlain";
    case StoreKind::browser_masked: break;
  }
  return "BrowserMasked";
}

// gtest finds this by argument-dependent lookup and prints the kind's name in failure messages.
void PrintTo(StoreKind kind, std::ostream* out) { *out << kind_name(kind); }

class PrefsStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreKind::memory) {
      memory_ = std::make_unique<MemoryPrefsStore>(log_.sink());
    } else {
      // The first open takes the same path as later ones. A fatal failure in it makes gtest skip
      // the test body, so store() is not reached with a null pointer behind it.
      reopen();
    }
  }

  // Closes and opens the database again; the memory store has nothing to reopen.
  void reopen() {
    if (GetParam() == StoreKind::memory) return;
    if (is_browser()) {
      // The old object goes before the new one opens over the same page_, so whatever is read
      // afterwards must have come from the entries and not from the old object's memory.
      browser_.reset();
      std::string error;
      browser_ = BrowserPrefs::open_on(std::make_unique<testing::FakeBrowserStorage>(page_), log_.sink(), &error);
      ASSERT_NE(browser_, nullptr) << error;
      return;
    }
    // Closes the old connection first, so the new one has to read the values from the file.
    database_.reset();
    std::string error;
    database_ = PrefsDatabase::open(dir_.data_dir(), log_.sink(), &error);
    ASSERT_NE(database_, nullptr) << error;
  }

  // The reference belongs to the object open at the moment, so reopen() invalidates it. Tests call
  // store() afresh each time and do not keep the result.
  PrefsStore& store() {
    switch (GetParam()) {
      case StoreKind::memory: return *memory_;
      case StoreKind::plain: return database_->prefs();
      case StoreKind::masked: return database_->masked();
      case StoreKind::browser_plain: return browser_->prefs();
      case StoreKind::browser_masked: break;
    }
    return browser_->masked();
  }
  bool is_browser() const {
    return GetParam() == StoreKind::browser_plain || GetParam() == StoreKind::browser_masked;
  }

  // Members are destroyed in reverse order: the stores close before log_, which their sinks point
  // to, and before dir_ deletes the folder under them.
  ScratchDir dir_;
  LogRecorder log_;
  std::unique_ptr<MemoryPrefsStore> memory_;
  std::unique_ptr<PrefsDatabase> database_;
  // Shared by each FakeBrowserStorage that reopen() builds; it stands for what the browser keeps
  // while browser_ is closed and opened again.
  std::shared_ptr<testing::BrowserEntries> page_ = std::make_shared<testing::BrowserEntries>();
  std::unique_ptr<BrowserPrefs> browser_;
};

// Picks the setter from the type the variant holds and passes on its result, so the same helper
// serves accepted and refused writes.
bool set_typed(PrefsStore& store, std::string_view key, const PrefsValue& value) {
  if (const auto* number = std::get_if<std::int32_t>(&value)) return store.set_int(key, *number);
  if (const auto* real = std::get_if<float>(&value)) return store.set_float(key, *real);
  return store.set_string(key, std::get<std::string>(value));
}

// Reads through the typed getter with a default unlike the expected value,
// and compares bit for bit (so -0.0 is not taken for 0.0).
void expect_typed(const PrefsStore& store, std::string_view key, const PrefsValue& expected) {
  if (const auto* number = std::get_if<std::int32_t>(&expected)) {
    // Flipping the lowest bit gives a different default for any number without overflow: 0 gives
    // 1, and 2147483647 gives 2147483646, where adding one would overflow.
    EXPECT_EQ(store.get_int(key, *number ^ 1), *number) << key;
  } else if (const auto* real = std::get_if<float>(&expected)) {
    // The default is NaN because no expected float is one; infinities and both zeros are in the
    // table and could not serve.
    const float got = store.get_float(key, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(*real)) << key << " got " << got;
  } else {
    const std::string& text = std::get<std::string>(expected);
    // The suffix keeps the default different even for an empty text, whose default becomes
    // "#default".
    EXPECT_EQ(store.get_string(key, text + "#default"), text) << key;
  }
  EXPECT_TRUE(store.has_key(key)) << key;
}

struct RoundTrip {
  std::string key;
  PrefsValue value;
};

const std::vector<RoundTrip>& round_trips() {
  // The nul case passes its length, 10, because a plain literal would end at "nul" and lose the
  // rest. The bytes F4 8F BF BF are U+10FFFF, the highest code point; the refusal test below tries
  // the one after it.
  static const std::vector<RoundTrip> cases = {
      {"int.zero", std::int32_t{0}},
      {"int.min", std::numeric_limits<std::int32_t>::min()},
      {"int.max", std::numeric_limits<std::int32_t>::max()},
      {"int.minus_one", std::int32_t{-1}},
      {"float.tenth", 0.1f},
      {"float.minus_zero", -0.0f},
      {"float.inf", std::numeric_limits<float>::infinity()},
      {"float.minus_inf", -std::numeric_limits<float>::infinity()},
      {"float.denorm_min", std::numeric_limits<float>::denorm_min()},
      {"float.max", std::numeric_limits<float>::max()},
      {"float.lowest", std::numeric_limits<float>::lowest()},
      {"string.empty", std::string()},
      {"string.unicode", std::string("h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93 \xf0\x9f\x8e\xae")},
      {"string.last_code_point", std::string("\xf4\x8f\xbf\xbf")},
      {"string.nul_inside", std::string("nul\0inside", 10)},
      {"string.controls", std::string("line\nbreak\ttab")},
      {"string.long", std::string(10000, 'x')},
      {"\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", std::string("unicode key")},
      {"it's a key; with spaces", std::int32_t{7}},
  };
  return cases;
}

TEST_P(PrefsStoreTest, TypedValuesRoundTripAndSurviveReopen) {
  // All entries are written before the first is read, so a key that disturbed another would show.
  for (const RoundTrip& trip : round_trips()) ASSERT_TRUE(set_typed(store(), trip.key, trip.value)) << trip.key;
  for (const RoundTrip& trip : round_trips()) expect_typed(store(), trip.key, trip.value);
  reopen();
  for (const RoundTrip& trip : round_trips()) expect_typed(store(), trip.key, trip.value);
  // Keys in the table are distinct, so an equal count means that none merged and nothing extra was
  // stored.
  EXPECT_EQ(store().list().size(), round_trips().size());
  EXPECT_TRUE(log_.messages.empty());
}

TEST_P(PrefsStoreTest, OverwriteReplacesValueAndType) {
  ASSERT_TRUE(store().set_int("k", 1));
  ASSERT_TRUE(store().set_int("k", 2));
  EXPECT_EQ(store().get_int("k", 0), 2);
  ASSERT_TRUE(store().set_string("k", "two"));
  EXPECT_EQ(store().get_string("k", ""), "two");
  // The default has to come back here: 2 would mean that the int had survived under the string.
  EXPECT_EQ(store().get_int("k", -9), -9);
  EXPECT_EQ(store().list().size(), 1U);
}

// An absent key and an entry of another type both give the caller's default.
TEST_P(PrefsStoreTest, AbsentKeysAndOtherTypesGiveTheDefault) {
  ASSERT_TRUE(store().set_int("is_int", 7));
  ASSERT_TRUE(store().set_float("is_float", 2.5f));
  ASSERT_TRUE(store().set_string("is_string", "seven"));
  const struct {
    const char* key;
    bool read_int, read_float, read_string;  // which getters should see the stored value
  } cases[] = {
      {"is_int", true, false, false},
      {"is_float", false, true, false},
      {"is_string", false, false, true},
      {"absent", false, false, false},
  };
  // The stored 7, 2.5 and "seven" all differ from the defaults, so a result unlike the default
  // means that the getter saw the entry. For "is_float" only the float getter may do so.
  for (const auto& c : cases) {
    EXPECT_EQ(store().get_int(c.key, -1) != -1, c.read_int) << c.key;
    EXPECT_EQ(store().get_float(c.key, -1.0f) != -1.0f, c.read_float) << c.key;
    EXPECT_EQ(store().get_string(c.key, "def") != "def", c.read_string) << c.key;
    EXPECT_EQ(store().has_key(c.key), c.read_int || c.read_float || c.read_string) << c.key;
  }
  // Reading under an empty key gives the default without a message, though writing under one is
  // refused and logged.
  EXPECT_EQ(store().get_int("", 3), 3);
  EXPECT_TRUE(log_.messages.empty());
}

// Refused writes return false, say why, and leave what was stored alone.
TEST_P(PrefsStoreTest, InvalidKeysAndValuesAreRefused) {
  // The bad values below are aimed at these two keys, so a refused write that still touched the
  // entry would be caught at the end.
  ASSERT_TRUE(store().set_float("volume", 0.5f));
  ASSERT_TRUE(store().set_string("name", "kept"));
  // Some of the byte strings decoded: C0 AF is a two-byte form of "/", ED A0 80 would be U+D800,
  // F4 90 80 80 would be U+110000, and E2 82 lacks its third byte.
  const struct {
    const char* label;
    std::string key;
    PrefsValue value;
    const char* reason;
  } cases[] = {
      {"empty key", "", std::int32_t{1}, "empty"},
      {"key not UTF-8", "\xff", std::int32_t{1}, "UTF-8"},
      {"key too long", std::string(1025, 'k'), std::int32_t{1}, "longer"},
      {"NaN", "volume", std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {"overlong UTF-8", "name", std::string("\xc0\xaf"), "UTF-8"},
      {"UTF-16 surrogate", "name", std::string("\xed\xa0\x80"), "UTF-8"},
      {"above U+10FFFF", "name", std::string("\xf4\x90\x80\x80"), "UTF-8"},
      {"truncated sequence", "name", std::string("abc\xe2\x82"), "UTF-8"},
      {"stray continuation", "name", std::string("\x80"), "UTF-8"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the single message checked below belongs to this write.
    log_.messages.clear();
    EXPECT_FALSE(set_typed(store(), c.key, c.value)) << c.label;
    ASSERT_EQ(log_.messages.size(), 1U) << c.label;
    EXPECT_NE(log_.messages[0].find(c.reason), std::string::npos) << c.label << ": " << log_.messages[0];
  }
  EXPECT_EQ(store().get_float("volume", 0.0f), 0.5f);
  EXPECT_EQ(store().get_string("name", ""), "kept");
  // Only "volume" and "name" remain; the cases with bad keys added no entry.
  EXPECT_EQ(store().list().size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(AllStores, PrefsStoreTest,
                         ::testing::Values(StoreKind::memory, StoreKind::plain, StoreKind::masked,
                                           StoreKind::browser_plain, StoreKind::browser_masked),
                         [](const ::testing::TestParamInfo<StoreKind>& param) {
                           // gtest accepts only letters, digits and underscores in these names and
                           // needs them unique, which binds the strings in kind_name().
                           return std::string(kind_name(param.param));
                         });

}  // namespace
}  // namespace poromina::platform
