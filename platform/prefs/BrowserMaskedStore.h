#pragma once
// The masked preference store in the page's storage: keys stored as keyed
// hashes and values sealed with MaskCipher (AES-256-GCM under a key derived
// by HKDF-SHA256 from the installation's secret), apart from the plain
// store. An edited, moved or damaged entry is unreadable, reported once per
// key, and left as it is.
#include <memory>
#include <optional>

#include "platform/prefs/BrowserWrites.h"
#include "platform/prefs/MaskCipher.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/prefs/ReportedKeys.h"

namespace poromina::platform {

class BrowserMaskedStore final : public PrefsStore {
 public:
  // Without a secret nothing can be sealed: every write fails, reported
  // once with the storage's own refusals, and reads are absent (BrowserPrefs refuses to open this way while
  // masked entries exist).
  BrowserMaskedStore(BrowserWrites& writes, std::optional<MaskSecret> secret, LogSink log);

  // Key names cannot be recovered: entries are listed under their hex key
  // hash, and only those that verify.
  std::vector<PrefsEntry> list() const override;

 protected:
  PrefsRead read(std::string_view key) const override;
  bool write(std::string_view key, const PrefsValue& value) override;

 private:
  PrefsRead read_hashed(const std::string& hex_hash) const;
  PrefsRead unreadable_once(const std::string& hex_hash, std::string reason) const;

  BrowserWrites& writes_;
  std::unique_ptr<MaskCipher> cipher_;  // null without a secret
  mutable ReportedKeys reported_;       // by hex key hash, so read() and list() agree
};

}  // namespace poromina::platform
