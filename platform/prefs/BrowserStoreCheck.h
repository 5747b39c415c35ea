#pragma once
// Whether the browser's stores are whole, and their recovery copy: the
// browser's counterpart of StoreCheck. The stores live under "poromina/"
// (BrowserStoreKeys.h); the copy keeps the same entries under
// "poromina/copy/", with "poromina/copy/check", an HMAC-SHA256 under the
// copy's own secret over all of them, so a copy cut short or edited is told
// from a whole one. Damaged entries a restore replaces are kept under
// "poromina/damaged/".
#include <cstdint>
#include <optional>
#include <string>

#include "platform/prefs/BrowserStorage.h"
#include "platform/prefs/MaskCipher.h"

namespace poromina::platform {

struct BrowserStoreCheck {
  enum class State : std::uint8_t {
    empty,    // nothing stored: a new installation
    whole,
    damaged,  // `reason` says why
    newer,    // written by a newer version
  };
  State state = State::empty;
  std::string reason{};
};

// The stores. An entry or the secret missing while other entries prove a
// player existed is damage, not absence; so is a masked entry that does not
// open under the secret, and a schema entry that is not a number.
BrowserStoreCheck check_browser_stores(const BrowserStorage& storage);

// The copy: whole only when its check matches. `covered` false when the
// stores lack an entry the copy holds (entries are never deleted).
struct BrowserCopyCheck {
  bool whole = false;
  bool present = false;
  bool covered = true;
  std::string reason{};
};
BrowserCopyCheck check_browser_copy(const BrowserStorage& storage);

// Puts the copy's entries back where the stores' are damaged or missing
// (their old values kept under "poromina/damaged/"); readable newer entries
// stay. False with *why when the storage refused a write.
bool restore_browser_copy(BrowserStorage& storage, std::string* why);

// Renews the copy from the stores; the check is written last, so a copy cut
// short by a closed page never checks whole. False with *why when refused.
bool write_browser_copy(BrowserStorage& storage, std::string* why);

}  // namespace poromina::platform
