// The browser's stores on a storage the test can edit: where entries live,
// what damage reads as, and that a lost secret never becomes a new player.
#include <gtest/gtest.h>

#include <functional>

#include "FakeBrowserStorage.h"
#include "PrefsTestSupport.h"
#include "platform/prefs/BrowserPrefs.h"

namespace poromina::platform {
namespace {

using testing::BrowserEntries;
using testing::FakeBrowserStorage;
using testing::LogRecorder;

// Runs the browser stores over a fake storage whose raw entries stay in a map the test holds, so
// entries can be read, damaged and put back behind the stores. Opening again over the same map
// plays the part of a page reload. The damage tests share one path: write through the stores,
// snapshot the map, apply one edit per table row, reopen, then compare the answers, the stated
// reasons and the map itself. Log lines from successive opens gather in one recorder, so a test
// clears it before counting.
constexpr char kSecretKey[] = "poromina/meta/secret";
constexpr char kMaskedPrefix[] = "poromina/masked/";

class BrowserPrefsTest : public ::testing::Test {
 public:
  // Only a null result counts as a failure to open. Stores that were refused for damage still come
  // back as an object, with unreadable_reason() filled in, so callers check that themselves.
  std::unique_ptr<BrowserPrefs> open() {
    std::string why;
    auto prefs = BrowserPrefs::open_on(std::make_unique<FakeBrowserStorage>(page), log.sink(), &why);
    EXPECT_NE(prefs, nullptr) << why;
    return prefs;
  }
  // Returns copies in the map's key order, not in the order of writing. Being copies, they stay
  // valid while a caller erases those same entries from the page.
  std::vector<std::string> masked_keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : page->items) {
      if (key.starts_with(kMaskedPrefix)) keys.push_back(key);
    }
    return keys;
  }

  // Shared with each FakeBrowserStorage made by open(), so the entries outlive any one prefs
  // object and edits made here are what the next open finds.
  std::shared_ptr<BrowserEntries> page = std::make_shared<BrowserEntries>();
  LogRecorder log;
};

TEST_F(BrowserPrefsTest, EachStoreHasItsKeySpaceAndMaskedEntriesShowNeitherKeyNorValue) {
  auto prefs = open();
  // The same name goes into both stores with different values; reading back 3 and 9 shows that
  // neither write landed on the other.
  ASSERT_TRUE(prefs->prefs().set_int("lap", 3));
  ASSERT_TRUE(prefs->masked().set_int("lap", 9));
  ASSERT_TRUE(prefs->masked().set_string("guid", "0f1e2d3c-secret-guid"));
  EXPECT_EQ(prefs->prefs().get_int("lap", 0), 3);
  EXPECT_EQ(prefs->masked().get_int("lap", 0), 9);
  // A plain entry is a type tag, a colon and the value as text: tag 1 is an int, so 3 is kept as
  // "1:3". The damage table further down uses 2 for floats and 3 for strings.
  EXPECT_EQ(page->items.at("poromina/plain/lap"), "1:3");
  // Asserted before the loop, which would otherwise pass without having looked at a single masked
  // entry.
  ASSERT_EQ(masked_keys().size(), 2U);
  for (const auto& [key, value] : page->items) {
    if (!key.starts_with(kMaskedPrefix)) continue;
    EXPECT_EQ(key.find("guid"), std::string::npos) << key;
    // The word looked for is part of the guid value written above, not the name of the secret's
    // own entry.
    EXPECT_EQ(value.find("secret"), std::string::npos) << value;
  }
  EXPECT_EQ(page->items.at(kSecretKey).size(), 64U);
  EXPECT_TRUE(prefs->unreadable_reason().empty());
  EXPECT_FALSE(prefs->read_only());
}

TEST_F(BrowserPrefsTest, DamagedEntriesAreUnreadableReportedOnceAndKept) {
  {
    auto prefs = open();
    ASSERT_TRUE(prefs->prefs().set_int("plain", 1));
    ASSERT_TRUE(prefs->masked().set_int("masked", 1));
  }
  // Masked keys cannot be recognised by name, so this one is learnt while it is the sole masked
  // entry.
  const std::string masked_key = masked_keys().at(0);
  open()->masked().set_int("other", 2);
  const std::vector<std::string> both = masked_keys();
  // The second key may sort before or after the first, so it is found as the one that differs from
  // masked_key.
  const std::string other_key = both.at(0) == masked_key ? both.at(1) : both.at(0);
  const std::map<std::string, std::string, std::less<>> whole = page->items;
  using Edit = std::function<void(BrowserEntries&)>;
  const auto set_plain = [](std::string text) { return Edit([text](BrowserEntries& p) { p.items["poromina/plain/plain"] = text; }); };
  // The change is captured by value because the parameter is gone once this lambda returns, while
  // the Edit runs later from the table. The key can stay a reference, as it lives as long as the
  // test.
  const auto edit_masked = [&](std::function<void(std::string&)> change) {
    return Edit([&, change](BrowserEntries& p) { change(p.items[masked_key]); });
  };
  // Each row damages one entry. The last masked row puts in the other entry's value, which is
  // whole in itself, so it is refused only if the check also covers the key the value belongs to.
  const struct {
    const char* name;
    bool masked;
    Edit edit;
  } cases[] = {
      {"plain without a type", false, set_plain("12")},
      {"plain of an unknown type", false, set_plain("7:12")},
      {"plain int that is no number", false, set_plain("1:twelve")},
      {"plain float past its range", false, set_plain("2:1e99")},
      {"plain string not UTF-8", false, set_plain("3:\xff")},
      {"masked with a flipped digit", true, edit_masked([](std::string& v) { v.back() = v.back() == '0' ? '1' : '0'; })},
      {"masked cut short", true, edit_masked([](std::string& v) { v.resize(v.size() - 2); })},
      {"masked of another type", true, edit_masked([](std::string& v) { v[0] = '2'; })},
      {"masked not hex", true, edit_masked([](std::string& v) { v[5] = 'x'; })},
      {"masked moved from another key", true,
       Edit([&](BrowserEntries& p) { p.items[masked_key] = whole.at(other_key); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the same whole entries; without this the previous row's damage, or the
    // value written at its end, would carry over.
    page->items = whole;
    c.edit(*page);
    // Taken after the edit and before the open, so the comparison below catches any entry that
    // opening itself rewrites.
    const auto damaged = page->items;
    auto prefs = open();
    // Drops what opening reported, so that the count below covers only the reads of the damaged
    // entry.
    log.messages.clear();
    EXPECT_EQ(page->items, damaged) << "nothing replaced";
    if (c.masked) {
      // A masked entry is the player's identity or progress: without a copy
      // to restore from, the stores are refused, never read around.
      EXPECT_NE(prefs->unreadable_reason().find("integrity"), std::string::npos) << prefs->unreadable_reason();
      // The "other" entry was not damaged in its own place, yet it is not served either: one bad
      // masked entry closes the whole store.
      EXPECT_FALSE(prefs->masked().has_key("other"));
      continue;
    }
    PrefsStore& store = prefs->prefs();
    EXPECT_TRUE(store.lookup("plain").is_unreadable());
    // An unreadable entry gives the caller's default. This is the second read of it after
    // lookup(), and the log must still hold one message.
    EXPECT_EQ(store.get_int("plain", -5), -5);
    EXPECT_EQ(log.messages.size(), 1U) << "reported once";
    EXPECT_TRUE(prefs->unreadable_reason().empty()) << "one damaged plain entry is the session's to judge";
    // A new write is the way out of the damage: it replaces the unreadable text, and the entry
    // reads normally again.
    ASSERT_TRUE(store.set_int("plain", 4));
    EXPECT_EQ(store.get_int("plain", 0), 4);
  }
}

// The damage a player or a browser can do to the storage, each against a
// recovery copy made at a save point: the same identity comes back, the
// damaged values are kept aside, and the check tells absent from lost.
TEST_F(BrowserPrefsTest, DamageBesideAWholeCopyIsRestoredToTheSameIdentity) {
  {
    auto prefs = open();
    ASSERT_TRUE(prefs->masked().set_string("guid", "kept-guid"));
    ASSERT_TRUE(prefs->masked().set_int("lap", 2));
    ASSERT_TRUE(prefs->masked().set_int("update_version11_flag", 1));
    ASSERT_TRUE(prefs->prefs().set_string("name", "Mio"));
    // Makes the recovery copy that the rows below are restored from.
    prefs->save_point();
  }
  const auto whole = page->items;
  const std::string secret = whole.at(kSecretKey);
  // Finds which masked key holds the guid by trial: remove one entry, ask the open store whether
  // the guid is gone, put everything back. An empty result means no removal made it vanish, which
  // the assertion below turns into a failure.
  const std::string guid_key = [&] {
    auto prefs = open();
    for (const std::string& key : masked_keys()) {
      page->items.erase(key);
      const bool gone = !prefs->masked().has_key("guid");
      page->items = whole;
      if (gone) return key;
    }
    return std::string();
  }();
  ASSERT_FALSE(guid_key.empty());
  using Edit = std::function<void(BrowserEntries&)>;
  const struct {
    const char* name;
    Edit damage;
    const char* reason;
  } cases[] = {
      {"the masked guid deleted", [&](BrowserEntries& p) { p.items.erase(guid_key); }, "lacks entries"},
      {"masked entries and secret cleared",
       [&](BrowserEntries& p) {
         p.items.erase(kSecretKey);
         for (const std::string& key : masked_keys()) p.items.erase(key);
       },
       "secret and entries are missing"},
      {"the secret replaced", [](BrowserEntries& p) { p.items[kSecretKey] = std::string(64, 'a'); }, "integrity"},
      {"one hex digit of the secret changed",
       [&](BrowserEntries& p) { p.items[kSecretKey][7] = secret[7] == '0' ? '1' : '0'; }, "integrity"},
      {"the schema not a number", [](BrowserEntries& p) { p.items["poromina/meta/schema"] = "x"; }, "schema entry"},
      {"every store entry gone",
       [](BrowserEntries& p) {
         std::erase_if(p.items, [](const auto& item) { return !item.first.starts_with("poromina/copy/"); });
       },
       "missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page->items = whole;
    c.damage(*page);
    auto prefs = open();
    EXPECT_TRUE(prefs->unreadable_reason().empty()) << prefs->unreadable_reason();
    EXPECT_EQ(prefs->masked().get_string("guid", ""), "kept-guid");
    EXPECT_EQ(prefs->masked().get_int("lap", 0), 2);
    EXPECT_EQ(prefs->prefs().get_string("name", ""), "Mio");
    // Must be an assertion that stops the test, since back() on an empty list is undefined.
    ASSERT_FALSE(prefs->notes().empty());
    EXPECT_NE(prefs->notes().back().find(c.reason), std::string::npos) << prefs->notes().back();
    EXPECT_NE(prefs->notes().back().find("restored from its recovery copy"), std::string::npos);
    // The original secret has to be in the storage again, also for the rows that erased or changed
    // it.
    EXPECT_EQ(page->items.at(kSecretKey), secret);
  }
  // The same damage with the copy damaged too: refused, nothing made anew.
  // (One entry deleted with no copy to compare looks like one never written.)
  for (const auto& c : cases) {
    // Compared as a string_view because == on two char pointers would compare addresses.
    if (std::string_view(c.name) == "the masked guid deleted") continue;
    SCOPED_TRACE(std::string(c.name) + ", copy damaged");
    page->items = whole;
    c.damage(*page);
    page->items["poromina/copy/check"] = std::string(64, '0');
    const auto damaged = page->items;
    auto prefs = open();
    EXPECT_NE(prefs->unreadable_reason().find("does not check whole"), std::string::npos) << prefs->unreadable_reason();
    EXPECT_EQ(page->items, damaged) << "the storage is left as it is";
  }
}

// A copy cut short (the page closed while it was renewed) never checks whole,
// and the next save point makes it whole again.
TEST_F(BrowserPrefsTest, ACopyLeftHalfWrittenIsMadeAnewAndNeverRestored) {
  {
    auto prefs = open();
    ASSERT_TRUE(prefs->masked().set_string("guid", "kept-guid"));
    prefs->save_point();
    // Written after the save point, so the store has a lap and the copy has none. Reading 3 later
    // proves which of the two answered.
    ASSERT_TRUE(prefs->masked().set_int("lap", 3));
  }
  for (auto it = page->items.begin(); it != page->items.end(); ++it) {
    if (it->first.starts_with("poromina/copy/masked/")) {
      // One extra character in a single copied entry is enough to keep the copy from checking
      // whole.
      it->second += "0";
      break;
    }
  }
  auto prefs = open();
  EXPECT_TRUE(prefs->unreadable_reason().empty());
  EXPECT_EQ(prefs->masked().get_int("lap", 0), 3) << "the store, not the copy";
  prefs->save_point();
  EXPECT_TRUE(check_browser_copy(FakeBrowserStorage(page)).whole);
}

TEST_F(BrowserPrefsTest, ALostOrDamagedSecretBesideMaskedEntriesIsRefusedNotMadeAnew) {
  {
    // There is no save point in this test, so no copy exists to bring the secret back.
    auto prefs = open();
    ASSERT_TRUE(prefs->masked().set_string("guid", "kept-guid"));
    ASSERT_TRUE(prefs->prefs().set_int("volume", 5));
  }
  const struct {
    const char* name;
    std::function<void(BrowserEntries&)> damage;
    const char* reason;
  } cases[] = {
      {"missing", [](BrowserEntries& p) { p.items.erase(kSecretKey); }, "missing"},
      {"cut short", [](BrowserEntries& p) { p.items[kSecretKey].resize(10); }, "damaged"},
      {"not hex", [](BrowserEntries& p) { p.items[kSecretKey][0] = 'z'; }, "damaged"},
  };
  const auto whole = page->items;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page->items = whole;
    c.damage(*page);
    const auto damaged = page->items;
    auto prefs = open();
    EXPECT_NE(prefs->unreadable_reason().find(c.reason), std::string::npos) << prefs->unreadable_reason();
    EXPECT_FALSE(prefs->masked().has_key("guid"));
    EXPECT_FALSE(prefs->prefs().has_key("volume")) << "stand-ins, not the damaged storage";
    EXPECT_TRUE(prefs->masked().set_string("guid", "new-guid")) << "stand-ins take writes in memory";
    EXPECT_EQ(page->items, damaged) << "the storage is left as it is";
  }
}

TEST_F(BrowserPrefsTest, ANewPageGetsASecretAndADamagedOneWithNothingMaskedIsReplaced) {
  // The prefs object is gone at the end of this statement; the secret is in the page already,
  // though no value was ever set.
  open();
  const std::string first = page->items.at(kSecretKey);
  EXPECT_EQ(open()->unreadable_reason(), "");
  EXPECT_EQ(page->items.at(kSecretKey), first) << "kept across opens";
  // Nothing masked depends on the secret here, so a new one loses nothing. With a masked entry
  // present the same damage is refused, as the test above shows.
  page->items[kSecretKey] = "damaged";
  auto prefs = open();
  EXPECT_TRUE(prefs->unreadable_reason().empty());
  EXPECT_EQ(page->items.at(kSecretKey).size(), 64U);
  EXPECT_EQ(prefs->notes().size(), 1U);
  EXPECT_TRUE(prefs->masked().set_int("lap", 1));
}

TEST_F(BrowserPrefsTest, NoStorageOrFullStorageRefusesWritesReportedOnceAndPlays) {
  const struct {
    const char* name;
    bool available;
    bool read_only;
  } cases[] = {{"private mode", false, true}, {"full", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page = std::make_shared<BrowserEntries>();
    auto prefs = open();
    ASSERT_TRUE(prefs->prefs().set_int("before", 1));
    page->available = c.available;
    // Full goes together with available: the first row is unreachable and not full, the second
    // reachable but without room.
    page->full = c.available;
    prefs = open();
    log.messages.clear();
    EXPECT_EQ(prefs->read_only(), c.read_only);
    EXPECT_TRUE(prefs->unreadable_reason().empty()) << "the game plays";
    EXPECT_FALSE(prefs->prefs().set_int("a", 1));
    EXPECT_FALSE(prefs->prefs().set_int("b", 2));
    EXPECT_FALSE(prefs->masked().set_int("c", 3));
    // Three refused writes over both stores give one message, so the report is shared between the
    // stores.
    EXPECT_EQ(log.messages.size(), 1U);
    // Full storage can still be read and gives the 1 written earlier; unavailable storage gives
    // the default 0.
    EXPECT_EQ(prefs->prefs().get_int("before", 0), c.available ? 1 : 0);
  }
}

TEST_F(BrowserPrefsTest, StorageOfANewerVersionIsNotOpened) {
  page->items["poromina/meta/schema"] = "2";
  std::string why;
  EXPECT_EQ(BrowserPrefs::open_on(std::make_unique<FakeBrowserStorage>(page), log.sink(), &why), nullptr);
  EXPECT_NE(why.find("newer"), std::string::npos) << why;
  // The schema entry is still alone: the refused open added no secret and no other entry.
  EXPECT_EQ(page->items.size(), 1U);
}

}  // namespace
}  // namespace poromina::platform
