/*
 * Judges whether the stored entries are whole, and writes, checks and restores a second set of
 * them under a copy root. Both sets use the same names below their roots, so an entry is matched
 * with its copy by name. write_browser_copy stores a digest that check_browser_copy recomputes;
 * restore_browser_copy does not test it, so the copy must be checked first. All lasting state is
 * in the storage passed in.
 */
#include "platform/prefs/BrowserStoreCheck.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/prefs/BrowserStoreKeys.h"
#include "platform/prefs/MaskedValueBytes.h"

namespace poromina::platform {

namespace keys = browser_keys;

namespace {

constexpr std::string_view kRoot = "poromina/";
constexpr std::string_view kCopyRoot = "poromina/copy/";
constexpr std::string_view kDamagedRoot = "poromina/damaged/";
// Lies outside the plain/, masked/ and meta/ spaces, so the digest never covers itself.
constexpr std::string_view kCopyCheck = "poromina/copy/check";

// The entries a copy holds, by their name under the root: "plain/...", "masked/...", "meta/...".
std::vector<std::string> store_names(const BrowserStorage& storage, std::string_view root) {
  std::vector<std::string> names;
  // Naming the spaces after the root matters for kRoot, which also begins the keys of the copy and
  // of the damaged entries: poromina/copy/plain/lap does not start with poromina/plain/ and stays
  // out.
  for (const std::string_view space : {"plain/", "masked/", "meta/"}) {
    for (const std::string& key : storage.keys_with_prefix(std::string(root).append(space))) {
      names.push_back(key.substr(root.size()));
    }
  }
  // The storage lists keys in no particular order; without the sort the same entries could give
  // different digests.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<MaskSecret> secret_at(const BrowserStorage& storage, std::string_view key) {
  const std::optional<std::string> stored = storage.get(key);
  const std::optional<Bytes> bytes = stored ? from_hex(*stored) : std::nullopt;
  if (!bytes || bytes->size() != kMaskSecretBytes) return std::nullopt;
  MaskSecret secret{};
  std::copy(bytes->begin(), bytes->end(), secret.begin());
  return secret;
}

// Whether a stored masked entry opens under `cipher` with its own key hash.
bool opens(const MaskCipher& cipher, std::string_view hex_hash, const std::optional<std::string>& stored) {
  if (!stored) return false;
  const std::optional<keys::EntryText> entry = keys::split_entry(*stored);
  const std::optional<Bytes> hash = from_hex(hex_hash);
  const std::optional<Bytes> sealed = entry ? from_hex(entry->text) : std::nullopt;
  // The length test must come before the copy into the fixed-size key_hash, which a longer hash
  // would overrun.
  if (!entry || !sealed || !hash || hash->size() != KeyHash{}.size()) return false;
  KeyHash key_hash{};
  std::copy(hash->begin(), hash->end(), key_hash.begin());
  return cipher.unseal(key_hash, entry->type, *sealed).has_value();
}

bool plain_reads(const std::optional<std::string>& stored) {
  return stored && keys::split_entry(*stored).has_value();
}

// The copy's digest: every copy entry, name and value, in name order.
std::optional<std::string> copy_digest(const BrowserStorage& storage) {
  // The copy's own secret is the key, so the copy can be checked even when the stores' secret is
  // lost. For plain/lap the hashed text holds the name, a newline, the value and a newline.
  const std::optional<MaskSecret> secret = secret_at(storage, std::string(kCopyRoot) + "meta/secret");
  if (!secret) return std::nullopt;
  std::string text;
  for (const std::string& name : store_names(storage, kCopyRoot)) {
    const std::optional<std::string> value = storage.get(std::string(kCopyRoot) + name);
    text.append(name).append(1, '\n').append(value.value_or("")).append(1, '\n');
  }
  const std::optional<KeyHash> digest = MaskCipher(*secret).hash_key(text);
  if (!digest) return std::nullopt;
  return to_hex(*digest);
}

BrowserStoreCheck damaged(std::string reason) {
  return BrowserStoreCheck{BrowserStoreCheck::State::damaged, std::move(reason)};
}

std::optional<std::int64_t> schema_number(std::string_view text) {
  std::int64_t number = 0;
  // The whole text must be a number that fits: "1" gives 1, while "1x", "+1" and an overflowing
  // number give nullopt. "-1" parses and is left to the caller to reject.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

}  // namespace

BrowserStoreCheck check_browser_stores(const BrowserStorage& storage) {
  const std::vector<std::string> masked = storage.keys_with_prefix(keys::kMaskedPrefix);
  const std::vector<std::string> plain = storage.keys_with_prefix(keys::kPlainPrefix);
  const std::optional<std::string> schema = storage.get(keys::kSchema);
  const std::optional<std::string> stored_secret = storage.get(keys::kSecret);
  // The schema is judged before any entry, so a newer layout is not reported as damage. "0" is
  // damaged, "1" goes on, "2" is newer; a missing schema entry is accepted.
  if (schema) {
    const std::optional<std::int64_t> number = schema_number(*schema);
    if (!number || *number < 1) return damaged("its schema entry is damaged (\"" + schema->substr(0, 16) + "\")");
    if (*number > 1) {
      return BrowserStoreCheck{BrowserStoreCheck::State::newer,
                               "the browser's storage was written by a newer version (schema " + *schema + ")"};
    }
  }
  if (masked.empty() && plain.empty()) return {};
  const std::optional<MaskSecret> secret = secret_at(storage, keys::kSecret);
  if (!secret) {
    const std::string what = stored_secret ? "damaged" : "missing";
    if (!masked.empty()) {
      return damaged("the masked store's secret is " + what + " while " + std::to_string(masked.size()) +
                     " masked entries exist");
    }
    // The identity is stored before any answer: plain entries without it mean it was lost.
    return damaged("the masked store's secret and entries are " + what + " while " + std::to_string(plain.size()) +
                   " plain entries exist");
  }
  const MaskCipher cipher(*secret);
  std::size_t failing = 0;
  for (const std::string& key : masked) {
    if (!opens(cipher, std::string_view(key).substr(keys::kMaskedPrefix.size()), storage.get(key))) ++failing;
  }
  if (failing > 0) return damaged("masked entries failing their integrity check: " + std::to_string(failing));
  return BrowserStoreCheck{BrowserStoreCheck::State::whole, {}};
}

BrowserCopyCheck check_browser_copy(const BrowserStorage& storage) {
  BrowserCopyCheck check;
  const std::optional<std::string> stored_check = storage.get(kCopyCheck);
  const std::vector<std::string> names = store_names(storage, kCopyRoot);
  check.present = stored_check.has_value() || !names.empty();
  if (!check.present) return check;
  const std::optional<std::string> digest = copy_digest(storage);
  if (!stored_check || !digest || *digest != *stored_check) {
    check.reason = "its recovery copy does not check whole";
    return check;
  }
  check.whole = true;
  // Only presence is compared: a value that differs is normal when the stores were written after
  // the last save point.
  for (const std::string& name : names) {
    if (!storage.get(std::string(kRoot) + name)) check.covered = false;
  }
  return check;
}

bool restore_browser_copy(BrowserStorage& storage, std::string* why) {
  const std::optional<MaskSecret> secret = secret_at(storage, std::string(kCopyRoot) + "meta/secret");
  if (!secret) {
    if (why != nullptr) *why = "its recovery copy has no secret";
    return false;
  }
  const MaskCipher cipher(*secret);
  for (const std::string& name : store_names(storage, kCopyRoot)) {
    const std::string key = std::string(kRoot) + name;
    const std::optional<std::string> current = storage.get(key);
    const std::optional<std::string> saved = storage.get(std::string(kCopyRoot) + name);
    if (!saved || current == saved) continue;
    // A readable entry written after the copy is newer than the copy's.
    if (name.starts_with("plain/") && plain_reads(current)) continue;
    // The test uses the copy's secret, since that is the one being put back; substr(7) drops
    // "masked/" and leaves the hash. Entries under meta/ have no such exception, so a secret or
    // schema that differs is replaced.
    if (name.starts_with("masked/") && opens(cipher, std::string_view(name).substr(7), current)) continue;
    // The old value is saved before it is overwritten, so a refusal here leaves it in place.
    if (current && !storage.set(std::string(kDamagedRoot) + name, *current)) {
      if (why != nullptr) *why = "the browser's storage is full";
      return false;
    }
    if (!storage.set(key, *saved)) {
      if (why != nullptr) *why = "the browser's storage is full";
      return false;
    }
  }
  return true;
}

bool write_browser_copy(BrowserStorage& storage, std::string* why) {
  for (const std::string& name : store_names(storage, kRoot)) {
    const std::optional<std::string> value = storage.get(std::string(kRoot) + name);
    const std::string copy_key = std::string(kCopyRoot) + name;
    // Unchanged entries cost no write. Copy entries whose original is gone are not removed, which
    // is how covered can later show the loss.
    if (!value || storage.get(copy_key) == value) continue;
    if (!storage.set(copy_key, *value)) {
      if (why != nullptr) *why = "the browser's storage is full";
      return false;
    }
  }
  // The digest is taken from the copy as read back, not from the stores, so it describes what a
  // later check will read.
  const std::optional<std::string> digest = copy_digest(storage);
  if (!digest) {
    if (why != nullptr) *why = "the copy's secret cannot be read back";
    return false;
  }
  if (storage.get(kCopyCheck) == digest) return true;
  if (!storage.set(kCopyCheck, *digest)) {
    if (why != nullptr) *why = "the browser's storage is full";
    return false;
  }
  return true;
}

}  // namespace poromina::platform
