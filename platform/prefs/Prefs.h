#pragma once
// The engine's plain preference store: keys and values are stored as they are,
// in the prefs database's plain_prefs table.
#include "platform/prefs/PrefsStore.h"
#include "platform/prefs/ReportedKeys.h"

namespace poromina::platform {

class SqliteConnection;
class SqliteStatement;

class Prefs final : public PrefsStore {
 public:
  // The connection must outlive this store; PrefsDatabase sees to that.
  Prefs(SqliteConnection& connection, LogSink log);

  std::vector<PrefsEntry> list() const override;

 protected:
  PrefsRead read(std::string_view key) const override;
  bool write(std::string_view key, const PrefsValue& value) override;

 private:
  // Decodes (type, value) at columns first, first + 1; reports an unreadable entry once.
  std::optional<PrefsValue> decode_row(const SqliteStatement& row, int first, std::string_view key) const;

  SqliteConnection& connection_;
  mutable ReportedKeys reported_;
};

}  // namespace poromina::platform
