/*
 * Keeps typed preferences as rows of the plain_prefs table, one row per key with a numeric type
 * code beside the value. Reading one key and listing them all pass rows through decode_row, which
 * turns the code into a type and checks the stored column against it before a value is handed out;
 * writing binds the same three columns in one upsert. Each of these holds the connection's mutex
 * for as long as its statement lives. The set of reported keys keeps a bad entry from being logged
 * again until a write to that key succeeds.
 */
#include "platform/prefs/Prefs.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/prefs/PrefsValidation.h"
#include "platform/prefs/SqliteConnection.h"
#include "platform/prefs/SqliteStatement.h"

namespace poromina::platform {

namespace {

constexpr std::string_view kSelectOne = "SELECT type, value FROM plain_prefs WHERE key = ?1";
constexpr std::string_view kSelectAll = "SELECT key, type, value FROM plain_prefs ORDER BY key";
// Type and value are replaced together, so a key that changes from int to string never keeps the
// old code beside the new value.
constexpr std::string_view kUpsert =
    "INSERT INTO plain_prefs(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";

// The file can be edited by hand, so nothing read back is trusted to fit its type.
std::optional<PrefsValue> value_from_column(const SqliteStatement& row, int column, PrefsType type) {
  switch (type) {
    case PrefsType::int32: {
      if (!row.column_is_integer(column)) return std::nullopt;
      const std::int64_t number = row.column_int(column);
      // The column is 64 bits wide, so the range is checked before narrowing: a stored 3000000000
      // is above 2147483647 and gives no value instead of a wrong number.
      if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
      }
      return PrefsValue{static_cast<std::int32_t>(number)};
    }
    case PrefsType::float32: {
      // The value column has no declared type, so SQLite keeps a hand-typed 2 as an integer; it
      // still reads as 2.0.
      if (!row.column_is_real(column) && !row.column_is_integer(column)) return std::nullopt;
      const double number = row.column_double(column);
      // Infinity passes and stays infinity as a float. A finite 1e39 is beyond the largest float,
      // about 3.4e38, and must be rejected before the cast, whose result would be undefined.
      if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) return std::nullopt;
      return PrefsValue{static_cast<float>(number)};
    }
    case PrefsType::string: {
      if (!row.column_is_text(column)) return std::nullopt;
      const std::string_view text = row.column_text(column);
      if (!is_valid_utf8(text)) return std::nullopt;
      return PrefsValue{std::string(text)};
    }
  }
  return std::nullopt;
}

void bind_value(SqliteStatement& statement, int index, const PrefsValue& value) {
  if (const auto* number = std::get_if<std::int32_t>(&value)) {
    statement.bind_int(index, *number);
  } else if (const auto* real = std::get_if<float>(&value)) {
    statement.bind_double(index, static_cast<double>(*real));  // exact: every float is a double
  } else {
    statement.bind_text(index, std::get<std::string>(value));
  }
}

}  // namespace

Prefs::Prefs(SqliteConnection& connection, LogSink log) : PrefsStore(std::move(log)), connection_(connection) {}

PrefsRead Prefs::read(std::string_view key) const {
  // Declared before the statement, so the statement is destroyed first, still under the lock. The
  // error text below is also fetched before the lock is released.
  const std::lock_guard lock(connection_.mutex());
  SqliteStatement statement(connection_.handle(), kSelectOne);
  statement.bind_text(1, key);
  switch (statement.step()) {
    case SqliteStatement::Step::row: {
      auto value = decode_row(statement, 0, key);
      if (value.has_value()) return PrefsRead::found(std::move(*value));
      // decode_row has already dealt with the reporting, so nothing is logged here.
      return PrefsRead::unreadable("the entry does not fit its type");
    }
    case SqliteStatement::Step::done: return PrefsRead::absent();
    case SqliteStatement::Step::error: break;
  }
  const std::string reason = connection_.last_error();
  if (reported_.first_time(key)) report("prefs: cannot read pref " + quoted_key(key) + ": " + reason);
  return PrefsRead::unreadable(reason);
}

bool Prefs::write(std::string_view key, const PrefsValue& value) {
  // A refusal with an empty reason still stops the write but logs nothing.
  if (const auto refused = connection_.refuse_write()) {
    if (!refused->empty()) report(*refused);
    return false;
  }
  const std::lock_guard lock(connection_.mutex());
  SqliteStatement statement(connection_.handle(), kUpsert);
  statement.bind_text(1, key);
  // The enum's number goes into the file and type_from_code reads it back, so renumbering
  // PrefsType would change the meaning of existing rows.
  statement.bind_int(2, static_cast<std::int64_t>(type_of(value)));
  bind_value(statement, 3, value);
  if (statement.step() != SqliteStatement::Step::done) {
    report("prefs: could not save pref " + quoted_key(key) + ": " + connection_.last_error());
    return false;
  }
  // The key holds a good value again, so a later failure on it may be logged once more.
  reported_.forget(key);
  return true;
}

std::vector<PrefsEntry> Prefs::list() const {
  const std::lock_guard lock(connection_.mutex());
  SqliteStatement statement(connection_.handle(), kSelectAll);
  std::vector<PrefsEntry> entries;
  SqliteStatement::Step step = statement.step();
  for (; step == SqliteStatement::Step::row; step = statement.step()) {
    if (!statement.column_is_text(0)) continue;  // not a key this store wrote
    const std::string_view key = statement.column_text(0);
    if (auto value = decode_row(statement, 1, key)) entries.push_back(PrefsEntry{std::string(key), std::move(*value)});
  }
  // The loop leaves the last step behind, which tells a finished scan from one cut short. Entries
  // gathered before an error are still returned.
  if (step == SqliteStatement::Step::error) report("prefs: cannot list prefs: " + connection_.last_error());
  return entries;
}

// An unknown or non-integer type code ends like a misfit value: nullopt, and a report only the
// first time for that key.
std::optional<PrefsValue> Prefs::decode_row(const SqliteStatement& row, int first, std::string_view key) const {
  const auto type = row.column_is_integer(first) ? type_from_code(row.column_int(first)) : std::nullopt;
  auto value = type.has_value() ? value_from_column(row, first + 1, *type) : std::nullopt;
  if (!value.has_value() && reported_.first_time(key)) {
    report("prefs: pref " + quoted_key(key) + " holds a value that does not fit its type; using the default");
  }
  return value;
}

}  // namespace poromina::platform
