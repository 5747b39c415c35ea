#include "platform/prefs/LocalStorage.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "platform/prefs/BrowserPrefs.h"

// Text crosses as (pointer, length) of UTF-8, so a NUL inside a value is
// kept. Answers are malloc'd blocks the caller frees: a 4-byte length, then
// the bytes; 0 for none.
EM_JS(int, poromina_storage_available, (), {
  try {
    // Merely naming localStorage can throw when the browser blocks it for the page, so the test
    // sits inside the try; reading length makes the object answer once.
    return typeof localStorage !== "undefined" && localStorage !== null && localStorage.length >= 0 ? 1 : 0;
  } catch (e) {
    return 0;
  }
});

EM_JS(unsigned char*, poromina_storage_get, (const char* key, int key_length), {
  try {
    // slice copies the bytes out first, because TextDecoder may refuse a view on shared memory,
    // which the heap is in a threaded build.
    const value = localStorage.getItem(new TextDecoder().decode(HEAPU8.slice(key, key + key_length)));
    // A key stored with empty text still gets a block, of length 0, so it stays distinct from a
    // missing key.
    if (value === null) return 0;
    const bytes = new TextEncoder().encode(value);
    const block = _malloc(4 + bytes.length);
    // Low byte first, as length_at() reads it: 300 bytes give 44, 1, 0, 0. HEAPU8 is named afresh
    // after _malloc, since growing the memory replaces that view.
    HEAPU8.set(Uint8Array.of(bytes.length & 255, (bytes.length >> 8) & 255, (bytes.length >> 16) & 255,
                             (bytes.length >>> 24) & 255), block);
    HEAPU8.set(bytes, block + 4);
    return block;
  } catch (e) {
    return 0;
  }
});

EM_JS(int, poromina_storage_set, (const char* key, int key_length, const char* value, int value_length), {
  try {
    const decoder = new TextDecoder();
    localStorage.setItem(decoder.decode(HEAPU8.slice(key, key + key_length)),
                         decoder.decode(HEAPU8.slice(value, value + value_length)));
    return 1;
  } catch (e) {
    return 0;  // QuotaExceededError, or a storage that went away
  }
});

// Every key with the prefix, each as a 4-byte length and its bytes, after a
// 4-byte count.
EM_JS(unsigned char*, poromina_storage_keys, (const char* prefix, int prefix_length), {
  try {
    const wanted = new TextDecoder().decode(HEAPU8.slice(prefix, prefix + prefix_length));
    const found = [];
    for (let i = 0; i < localStorage.length; ++i) {
      const key = localStorage.key(i);
      if (key !== null && key.startsWith(wanted)) found.push(new TextEncoder().encode(key));
    }
    // The size is summed first so one block holds the whole answer: "ab" and "xyz" take 4 + (4 +
    // 2) + (4 + 3) = 17 bytes.
    let size = 4;
    for (const key of found) size += 4 + key.length;
    const block = _malloc(size);
    const put_length = (at, n) => HEAPU8.set(Uint8Array.of(n & 255, (n >> 8) & 255, (n >> 16) & 255, (n >>> 24) & 255), at);
    put_length(block, found.length);
    let at = block + 4;
    for (const key of found) {
      put_length(at, key.length);
      HEAPU8.set(key, at + 4);
      at += 4 + key.length;
    }
    return block;
  } catch (e) {
    return 0;
  }
});

// Asked once per page: without it the browser may clear the storage (the
// player's identity with it) when the disk runs low. The answer is logged;
// the game plays either way.
EM_JS(void, poromina_storage_ask_persist, (), {
  try {
    if (!navigator.storage || !navigator.storage.persist) return;
    navigator.storage.persisted().then(function (already) {
      if (already) return;
      navigator.storage.persist().then(function (granted) {
        if (!granted) console.warn("prefs: the browser did not grant persistent storage; it may clear this player when space runs low");
      });
    });
  } catch (e) {
  }
});

namespace poromina::platform {

namespace {

int length_of(std::string_view text) { return static_cast<int>(text.size()); }

// A length that follows a key can fall on an unaligned address, so it is built from single bytes
// instead of being read as a 32-bit word.
std::uint32_t length_at(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8U) |
         (static_cast<std::uint32_t>(at[2]) << 16U) | (static_cast<std::uint32_t>(at[3]) << 24U);
}

std::string text_at(const unsigned char* at) {
  return std::string(reinterpret_cast<const char*>(at + 4), length_at(at));
}

}  // namespace

bool LocalStorage::available() const { return poromina_storage_available() != 0; }

std::optional<std::string> LocalStorage::get(std::string_view key) const {
  unsigned char* block = poromina_storage_get(key.data(), length_of(key));
  if (block == nullptr) return std::nullopt;
  std::string value = text_at(block);
  std::free(block);
  return value;
}

bool LocalStorage::set(std::string_view key, std::string_view value) {
  return poromina_storage_set(key.data(), length_of(key), value.data(), length_of(value)) != 0;
}

std::vector<std::string> LocalStorage::keys_with_prefix(std::string_view prefix) const {
  std::vector<std::string> keys;
  unsigned char* block = poromina_storage_keys(prefix.data(), length_of(prefix));
  // A storage failure and a prefix without matches look the same to the caller: an empty list.
  if (block == nullptr) return keys;
  const std::uint32_t count = length_at(block);
  const unsigned char* at = block + 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    keys.push_back(text_at(at));
    // Steps over the length and the text just read: with "ab" at offset 4, the next key starts at
    // offset 10.
    at += 4 + keys.back().size();
  }
  std::free(block);
  return keys;
}

std::unique_ptr<BrowserPrefs> BrowserPrefs::open(LogSink log, std::string* why) {
  poromina_storage_ask_persist();
  return open_on(std::make_unique<LocalStorage>(), std::move(log), why);
}

}  // namespace poromina::platform
