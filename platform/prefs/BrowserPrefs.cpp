#include "platform/prefs/BrowserPrefs.h"

#include <algorithm>

#include "platform/prefs/BrowserStoreCheck.h"
#include "platform/prefs/BrowserStoreKeys.h"
#include "platform/prefs/MaskedValueBytes.h"

namespace poromina::platform {

namespace keys = browser_keys;

namespace {

// The sealing steps come from the page (its crypto module); without them
// neither the stored identity can be read nor a new one kept.
bool can_seal(const MaskSecret& secret) {
  const MaskCipher cipher(secret);
  const std::optional<KeyHash> hash = cipher.hash_key("probe");
  return hash && cipher.seal(*hash, PrefsType::int32, Bytes(4, 0));
}

constexpr char kNoCrypto[] = "the page's crypto library did not load";

}  // namespace

BrowserPrefs::BrowserPrefs(std::unique_ptr<BrowserStorage> storage, LogSink log)
    : storage_(std::move(storage)), log_(std::move(log)), writes_(*storage_, log_), stand_in_plain_(log_),
      stand_in_masked_(log_) {}

std::unique_ptr<BrowserPrefs> BrowserPrefs::open_on(std::unique_ptr<BrowserStorage> storage, LogSink log,
                                                    std::string* why) {
  std::unique_ptr<BrowserPrefs> opened(new BrowserPrefs(std::move(storage), std::move(log)));
  BrowserStorage& storage_ref = *opened->storage_;
  // Absent storage does not end the opening: its reads are absent, so the checks below find an
  // empty store, and a new secret is kept in memory only.
  if (!storage_ref.available()) {
    opened->read_only_ = true;
    opened->note("the browser keeps no storage for this page: progress cannot be saved");
  }
  // Tries the crypto alone before any entry is judged; without it every masked entry would look
  // damaged and start a needless restore.
  if (!can_seal(MaskSecret{})) {
    opened->unreadable_ = kNoCrypto;
    opened->note(opened->unreadable_);
    return opened;
  }
  const BrowserStoreCheck stores = check_browser_stores(storage_ref);
  if (stores.state == BrowserStoreCheck::State::newer) {
    *why = stores.reason;
    return nullptr;
  }
  // A restore may put back the secret and the schema entry, so both are read only after it.
  if (!opened->mend_or_give_up(stores)) return opened;
  const std::optional<std::string> schema = storage_ref.get(keys::kSchema);
  std::optional<MaskSecret> secret = opened->find_or_make_secret();
  // The test is on unreadable_ and not on the secret, because a new secret that the storage
  // refused to keep also comes back as nullopt; the stores then still open, and masked writes
  // fail.
  if (!opened->unreadable_.empty()) return opened;
  if (!schema && storage_ref.available()) opened->writes_.set(keys::kSchema, keys::kSchemaVersion);
  opened->plain_ = std::make_unique<BrowserPlainStore>(opened->writes_, opened->log_);
  opened->masked_ = std::make_unique<BrowserMaskedStore>(opened->writes_, secret, opened->log_);
  return opened;
}

std::optional<MaskSecret> BrowserPrefs::find_or_make_secret() {
  const std::optional<std::string> stored = storage_->get(keys::kSecret);
  const std::optional<Bytes> bytes = stored ? from_hex(*stored) : std::nullopt;
  if (bytes && bytes->size() == kMaskSecretBytes) {
    MaskSecret secret{};
    std::copy(bytes->begin(), bytes->end(), secret.begin());
    if (can_seal(secret)) return secret;
    unreadable_ = kNoCrypto;
    note(unreadable_);
    return std::nullopt;
  }
  const std::size_t masked_entries = storage_->keys_with_prefix(keys::kMaskedPrefix).size();
  if (masked_entries > 0) {
    // A new secret beside old entries would make them unreadable for good.
    unreadable_ = std::string("the masked store's secret is ") + (stored ? "damaged" : "missing") + " while " +
                  std::to_string(masked_entries) + " masked entries exist";
    note(unreadable_ + "; the storage is kept as it is");
    return std::nullopt;
  }
  if (stored) note("a damaged masked secret with no masked entries was replaced");
  const std::optional<MaskSecret> made = MaskCipher::make_secret();
  // The new secret is tried before it is stored, so one that cannot seal is never written.
  if (!made || !can_seal(*made)) {
    unreadable_ = kNoCrypto;
    note(unreadable_);
    return std::nullopt;
  }
  // Without storage nothing masked is kept either: the secret lives in memory.
  if (!storage_->available()) return made;
  // Masked entries stored beside no secret would be lost at the next start.
  if (!writes_.set(keys::kSecret, to_hex(*made))) return std::nullopt;
  return made;
}

// A damaged store, or one lost while its copy stands, is put back from the
// copy; when that cannot be done nothing is made anew (unreadable_ says why).
bool BrowserPrefs::mend_or_give_up(const BrowserStoreCheck& stores) {
  using State = BrowserStoreCheck::State;
  const BrowserCopyCheck copy = check_browser_copy(*storage_);
  std::string damage = stores.reason;
  // Every stored entry may verify while another is gone: with plain/lap in a whole copy but not in
  // the stores, covered is false and that counts as damage.
  if (stores.state == State::whole && copy.whole && !copy.covered) {
    damage = "it lacks entries that its recovery copy holds";
  }
  // A copy, whole or not, shows that a player was kept here.
  if (stores.state == State::empty && copy.present) damage = "its entries are missing";
  if (damage.empty()) {
    if (copy.present && !copy.whole) note(copy.reason + "; a new one is made at the next save point");
    return true;
  }
  if (!copy.whole) {
    unreadable_ = "the browser's storage cannot be read (" + damage + ") and " +
                  (copy.present ? copy.reason : std::string("there is no recovery copy"));
    note(unreadable_ + "; the storage is kept as it is");
    return false;
  }
  std::string why;
  // A refused write can stop the restore part way. Entries already put back stay, and a later
  // opening can go on from there, since entries equal to the copy are skipped.
  if (!restore_browser_copy(*storage_, &why)) {
    unreadable_ = "the browser's storage is damaged (" + damage + ") and cannot be restored: " + why;
    note(unreadable_);
    return false;
  }
  const BrowserStoreCheck again = check_browser_stores(*storage_);
  if (again.state != State::whole) {
    unreadable_ = "the browser's storage is still damaged after a restore (" + again.reason + ")";
    note(unreadable_);
    return false;
  }
  note("the browser's storage was damaged (" + damage +
       "); restored from its recovery copy, damaged entries kept under poromina/damaged/");
  return true;
}

// Both stores exist only after a full opening, so a storage that was given up never has its copy
// overwritten. A failure is noted once until a copy succeeds: fail, fail, success, fail gives two
// notes.
void BrowserPrefs::save_point() {
  if (plain_ == nullptr || masked_ == nullptr || read_only_ || !unreadable_.empty()) return;
  std::string why;
  if (write_browser_copy(*storage_, &why)) {
    copy_failure_reported_ = false;
  } else if (!copy_failure_reported_) {
    copy_failure_reported_ = true;
    note("the recovery copy cannot be renewed: " + why);
  }
}

PrefsStore& BrowserPrefs::prefs() {
  if (plain_ == nullptr) return stand_in_plain_;
  return *plain_;
}

PrefsStore& BrowserPrefs::masked() {
  if (masked_ == nullptr) return stand_in_masked_;
  return *masked_;
}

void BrowserPrefs::note(std::string line) {
  if (log_) log_("prefs: " + line);
  notes_.push_back(std::move(line));
}

}  // namespace poromina::platform
