/*
 * Turns each key into a hash and each value into sealed bytes before they reach the shared
 * BrowserWrites, and reverses the value's half on reading. read() hashes the name and list() cuts
 * the hash out of the stored key; both then go through read_hashed(), so they judge an entry
 * alike. Failures are remembered per hash in reported_, which a successful write clears for its
 * key.
 */
#include "platform/prefs/BrowserMaskedStore.h"

#include <algorithm>

#include "platform/prefs/BrowserStoreKeys.h"
#include "platform/prefs/MaskedValueBytes.h"

namespace poromina::platform {

BrowserMaskedStore::BrowserMaskedStore(BrowserWrites& writes, std::optional<MaskSecret> secret, LogSink log)
    : PrefsStore(std::move(log)),
      writes_(writes),
      cipher_(secret ? std::make_unique<MaskCipher>(*secret) : nullptr) {}

PrefsRead BrowserMaskedStore::read(std::string_view key) const {
  if (cipher_ == nullptr) return PrefsRead::absent();
  const std::optional<KeyHash> hash = cipher_->hash_key(key);
  // No hash exists to report under, so the plain key stands in; the "?" keeps it apart from hex
  // hashes, which cannot contain that character.
  if (!hash) return unreadable_once("?" + std::string(key), "prefs: the masked store cannot hash a key");
  return read_hashed(to_hex(*hash));
}

PrefsRead BrowserMaskedStore::read_hashed(const std::string& hex_hash) const {
  const std::optional<std::string> stored = writes_.storage().get(browser_keys::masked_key(hex_hash));
  if (!stored) return PrefsRead::absent();
  const std::string damaged = "prefs: masked pref entry " + hex_hash + " failed its integrity check";
  const std::optional<browser_keys::EntryText> entry = browser_keys::split_entry(*stored);
  const std::optional<Bytes> hash = from_hex(hex_hash);
  const std::optional<Bytes> sealed = entry ? from_hex(entry->text) : std::nullopt;
  // list() passes whatever follows the prefix in storage, so the hash may be odd text or of the
  // wrong length; the size check must come before the copy into the fixed-size KeyHash.
  if (!entry || !sealed || !hash || hash->size() != KeyHash{}.size()) return unreadable_once(hex_hash, damaged);
  KeyHash key_hash{};
  std::copy(hash->begin(), hash->end(), key_hash.begin());
  // The hash and the type go into unsealing along with the bytes, since both are stored in clear
  // text beside them.
  const std::optional<Bytes> plain = cipher_->unseal(key_hash, entry->type, *sealed);
  std::optional<PrefsValue> value = plain ? decode_value(entry->type, *plain) : std::nullopt;
  if (!value) return unreadable_once(hex_hash, damaged);
  return PrefsRead::found(std::move(*value));
}

PrefsRead BrowserMaskedStore::unreadable_once(const std::string& hex_hash, std::string reason) const {
  // Only the log line is limited to the first time; the caller gets the reason on each read.
  if (reported_.first_time(hex_hash)) report(reason);
  return PrefsRead::unreadable(std::move(reason));
}

bool BrowserMaskedStore::write(std::string_view key, const PrefsValue& value) {
  if (cipher_ == nullptr) return writes_.refuse("the masked store has no secret to seal with; nothing masked is kept");
  const std::optional<KeyHash> hash = cipher_->hash_key(key);
  const PrefsType type = type_of(value);
  // A failed hash also leaves sealed empty, so one check covers both failures and *hash below is
  // sure to hold a value.
  const std::optional<Bytes> sealed = hash ? cipher_->seal(*hash, type, encode_value(value)) : std::nullopt;
  if (!sealed) {
    report("prefs: the masked store cannot seal " + std::string(type_name(type)) + " values");
    return false;
  }
  const std::string hex_hash = to_hex(*hash);
  if (!writes_.set(browser_keys::masked_key(hex_hash), browser_keys::entry_text(type, to_hex(*sealed)))) return false;
  // Forgotten only after the write succeeded: if this key is damaged again later, that is reported
  // anew.
  reported_.forget(hex_hash);
  return true;
}

std::vector<PrefsEntry> BrowserMaskedStore::list() const {
  std::vector<PrefsEntry> entries;
  if (cipher_ == nullptr) return entries;
  for (const std::string& stored_key : writes_.storage().keys_with_prefix(browser_keys::kMaskedPrefix)) {
    const std::string hex_hash = stored_key.substr(browser_keys::kMaskedPrefix.size());
    PrefsRead found = read_hashed(hex_hash);
    if (found.is_found()) entries.push_back(PrefsEntry{hex_hash, std::move(found.value)});
  }
  std::sort(entries.begin(), entries.end(), [](const PrefsEntry& a, const PrefsEntry& b) { return a.key < b.key; });
  return entries;
}

}  // namespace poromina::platform
