/*
 * Stores preferences in the masked_prefs table under hashed names, with their values sealed.
 * write() encodes and seals the value, then upserts the row; read() hashes the name, fetches its
 * row and unmasks it; list() unmasks row after row. The connection's mutex is held while a
 * statement exists. A row that cannot be fetched by read(), or cannot be unmasked, is reported
 * once per key hash, a record that read() and list() share and that a successful write clears for
 * its key.
 */
#include "platform/prefs/MaskedPrefs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/prefs/MaskedValueBytes.h"
#include "platform/prefs/PrefsValidation.h"
#include "platform/prefs/SqliteConnection.h"
#include "platform/prefs/SqliteStatement.h"

namespace poromina::platform {

namespace {

constexpr std::string_view kSelectOne = "SELECT type, sealed FROM masked_prefs WHERE key_hash = ?1";
constexpr std::string_view kSelectAll = "SELECT key_hash, type, sealed FROM masked_prefs ORDER BY key_hash";
// Type and sealed bytes are replaced together, which they must be: the type is bound into the
// seal, so a new value beside an old type would not open.
constexpr std::string_view kUpsert =
    "INSERT INTO masked_prefs(key_hash, type, sealed) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key_hash) DO UPDATE SET type = excluded.type, sealed = excluded.sealed";

std::optional<KeyHash> key_hash_from_column(const SqliteStatement& row, int column) {
  const auto blob = row.column_blob(column);
  KeyHash hash{};
  // The size test keeps the copy below inside the fixed 32-byte array.
  if (!row.column_is_blob(column) || blob.size() != hash.size()) return std::nullopt;
  std::copy(blob.begin(), blob.end(), hash.begin());
  return hash;
}

}  // namespace

MaskedPrefs::MaskedPrefs(SqliteConnection& connection, const MaskSecret& secret, LogSink log)
    : PrefsStore(std::move(log)), connection_(connection), cipher_(secret) {}

PrefsRead MaskedPrefs::read(std::string_view key) const {
  const auto key_hash = cipher_.hash_key(key);
  if (!key_hash.has_value()) {
    // Without a hash there is nothing to remember this failure under, so it is reported at each
    // attempt.
    report("prefs: cannot hash masked pref " + quoted_key(key));
    return PrefsRead::unreadable("cannot hash the key");
  }
  // Taken before the statement is made, so the statement is destroyed first and the column bytes
  // are used under the lock.
  const std::lock_guard lock(connection_.mutex());
  SqliteStatement statement(connection_.handle(), kSelectOne);
  statement.bind_blob(1, *key_hash);
  const SqliteStatement::Step step = statement.step();
  if (step == SqliteStatement::Step::done) return PrefsRead::absent();
  if (step == SqliteStatement::Step::error) {
    const std::string reason = connection_.last_error();
    report_once(*key_hash, "prefs: cannot read masked pref " + quoted_key(key) + ": " + reason);
    return PrefsRead::unreadable(reason);
  }
  // A type column that is not an integer is passed on as code 0. Whatever that code maps to, a
  // value sealed under another type fails to open.
  const std::int64_t type_code = statement.column_is_integer(0) ? statement.column_int(0) : 0;
  auto value = statement.column_is_blob(1) ? unmask(*key_hash, type_code, statement.column_blob(1)) : std::nullopt;
  if (!value.has_value()) {
    report_once(*key_hash, "prefs: masked pref " + quoted_key(key) + " failed its integrity check; using the default");
    return PrefsRead::unreadable("the entry failed its integrity check");
  }
  return PrefsRead::found(std::move(*value));
}

bool MaskedPrefs::write(std::string_view key, const PrefsValue& value) {
  if (const auto refused = connection_.refuse_write()) {
    // A refusal with an empty text turns the write down without a report.
    if (!refused->empty()) report(*refused);
    return false;
  }
  const auto key_hash = cipher_.hash_key(key);
  const Bytes plain = encode_value(value);
  // One test below covers a failed hash and a failed seal, and past it *key_hash is known to be
  // set.
  const auto sealed = key_hash.has_value() ? cipher_.seal(*key_hash, type_of(value), plain) : std::nullopt;
  if (!sealed.has_value()) {
    report("prefs: could not mask pref " + quoted_key(key));
    return false;
  }
  const std::lock_guard lock(connection_.mutex());
  SqliteStatement statement(connection_.handle(), kUpsert);
  statement.bind_blob(1, *key_hash);
  statement.bind_int(2, static_cast<std::int64_t>(type_of(value)));
  statement.bind_blob(3, *sealed);
  if (statement.step() != SqliteStatement::Step::done) {
    report("prefs: could not save masked pref " + quoted_key(key) + ": " + connection_.last_error());
    return false;
  }
  // The row has just been replaced, so damage found later is news and may be reported again.
  reported_.forget(to_hex(*key_hash));
  return true;
}

std::vector<PrefsEntry> MaskedPrefs::list() const {
  const std::lock_guard lock(connection_.mutex());
  SqliteStatement statement(connection_.handle(), kSelectAll);
  std::vector<PrefsEntry> entries;
  // Kept outside the loop so that the code after it can tell the normal end from an error. Entries
  // gathered before an error are still returned.
  SqliteStatement::Step step = statement.step();
  for (; step == SqliteStatement::Step::row; step = statement.step()) {
    const auto key_hash = key_hash_from_column(statement, 0);
    if (!key_hash.has_value()) continue;  // no key of ours hashes to this
    const std::int64_t type_code = statement.column_is_integer(1) ? statement.column_int(1) : 0;
    auto value = statement.column_is_blob(2) ? unmask(*key_hash, type_code, statement.column_blob(2)) : std::nullopt;
    if (value.has_value()) {
      entries.push_back(PrefsEntry{to_hex(*key_hash), std::move(*value)});
    } else {
      report_once(*key_hash, "prefs: masked pref entry " + to_hex(*key_hash) + " failed its integrity check");
    }
  }
  if (step == SqliteStatement::Step::error) report("prefs: cannot list masked prefs: " + connection_.last_error());
  return entries;
}

std::optional<PrefsValue> MaskedPrefs::unmask(const KeyHash& key_hash, std::int64_t type_code,
                                              std::span<const unsigned char> sealed) const {
  const auto type = type_from_code(type_code);
  if (!type.has_value()) return std::nullopt;
  // The type takes part in the unsealing. An int32 and a float32 are both 4 bytes, so a changed
  // type column would decode without complaint; it is the seal that gives it away.
  const auto plain = cipher_.unseal(key_hash, *type, sealed);
  if (!plain.has_value()) return std::nullopt;
  auto value = decode_value(*type, *plain);
  // What verifies was written by set(), which checked it; check again in case of a bug there.
  if (value.has_value() && value_problem(*value).has_value()) return std::nullopt;
  return value;
}

// Remembers the key hash, not the message: read() and list() word theirs differently, yet one
// damaged entry gives one report between them.
void MaskedPrefs::report_once(const KeyHash& key_hash, const std::string& message) const {
  if (reported_.first_time(to_hex(key_hash))) report(message);
}

}  // namespace poromina::platform
