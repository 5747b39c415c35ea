#pragma once
// The anti-cheat kit's masked preference store. Keys are stored as keyed
// hashes and values sealed with MaskCipher, in the masked_prefs table, apart
// from the plain store: a masked "lap" and a plain "lap" are different entries.
// An entry that was edited, moved or damaged gives the getters' default,
// lookup() calls it unreadable, and it is reported once per key while this
// store is open.
#include <string>

#include "platform/prefs/MaskCipher.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/prefs/ReportedKeys.h"

namespace poromina::platform {

class SqliteConnection;

class MaskedPrefs final : public PrefsStore {
 public:
  // The connection must outlive this store; PrefsDatabase sees to that.
  MaskedPrefs(SqliteConnection& connection, const MaskSecret& secret, LogSink log);

  // Key names cannot be recovered: entries are listed under their hex key
  // hash, and only those that verify.
  std::vector<PrefsEntry> list() const override;

 protected:
  PrefsRead read(std::string_view key) const override;
  bool write(std::string_view key, const PrefsValue& value) override;

 private:
  std::optional<PrefsValue> unmask(const KeyHash& key_hash, std::int64_t type_code,
                                   std::span<const unsigned char> sealed) const;
  void report_once(const KeyHash& key_hash, const std::string& message) const;

  SqliteConnection& connection_;
  MaskCipher cipher_;
  mutable ReportedKeys reported_;  // by hex key hash, so get() and list() agree
};

}  // namespace poromina::platform
