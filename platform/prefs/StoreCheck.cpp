#include "platform/prefs/StoreCheck.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/prefs/PrefsDatabase.h"
#include "platform/prefs/RecoveryCopy.h"
#include "platform/prefs/SqliteConnection.h"
#include "platform/prefs/SqliteStatement.h"

namespace poromina::platform {

namespace {

constexpr std::int64_t kNewestSchema = 1;
constexpr std::size_t kMaskedKeyHashBytes = 32;

StoreCheck damaged(std::string reason) {
  StoreCheck check;
  check.state = StoreCheck::State::damaged;
  check.reason = std::move(reason);
  return check;
}

StoreCheck busy(const std::filesystem::path& file) {
  StoreCheck check;
  check.state = StoreCheck::State::busy;
  check.reason = file.filename().string() + " is locked by another program";
  return check;
}

// A failure on `connection`: a lock held elsewhere says nothing about the file.
StoreCheck failed(const SqliteConnection& connection, std::string reason) {
  return connection.busy() ? busy(connection.file()) : damaged(std::move(reason));
}

// The log and its index are opened by name beside the store: anything but a
// file there keeps SQLite from opening the store for writing.
std::optional<std::string> neighbour_problem(const std::filesystem::path& file) {
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(file.string() + suffix, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      return std::string("its ") + suffix + " is not a regular file";
    }
  }
  return std::nullopt;
}

// SQLite's structural check; nullopt when it says "ok".
std::optional<std::string> structure_problem(SqliteConnection& connection) {
  // The argument 1 stops at the first problem, so one row is enough. A file SQLite cannot read at
  // all gives no row, and its error message becomes the problem.
  SqliteStatement statement(connection.handle(), "PRAGMA quick_check(1)");
  if (statement.step() != SqliteStatement::Step::row) return connection.last_error();
  std::string verdict(statement.column_text(0));
  if (verdict == "ok") return std::nullopt;
  std::replace(verdict.begin(), verdict.end(), '\n', ' ');  // one log line
  return verdict;
}

// The queries used here give exactly one row when they succeed, so nullopt means that SQLite
// failed, not that nothing was found.
std::optional<std::int64_t> single_number(SqliteConnection& connection, std::string_view sql) {
  SqliteStatement statement(connection.handle(), sql);
  if (statement.step() != SqliteStatement::Step::row) return std::nullopt;
  return statement.column_int(0);
}

std::string hex(std::span<const unsigned char> bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char byte : bytes) {
    out += kDigits[byte >> 4U];
    out += kDigits[byte & 0x0FU];
  }
  return out;
}

// The layout and the secret; nullopt when they are as this build writes them.
std::optional<StoreCheck> layout_problem(SqliteConnection& connection, const StoredKeys& keys) {
  const auto tables = single_number(
      connection, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                  "name IN ('prefs_meta', 'plain_prefs', 'masked_prefs')");
  if (!tables.has_value()) return failed(connection, connection.last_error());
  if (*tables != 3) return damaged("its tables are missing");
  const auto secret = single_number(
      connection, "SELECT coalesce(max(length(value)), 0) FROM prefs_meta WHERE name = 'masked_secret'");
  if (!secret.has_value()) return failed(connection, connection.last_error());
  if (*secret == 0 && !keys.masked.empty()) return damaged("the masked secret is missing while masked entries exist");
  if (*secret != 0 && *secret != static_cast<std::int64_t>(kMaskSecretBytes)) return damaged("the masked secret is damaged");
  return std::nullopt;
}

}  // namespace

bool StoredKeys::covers(const StoredKeys& older) const {
  // std::includes needs both ranges sorted in the same order. Only keys are compared, not values:
  // {a, b, c} covers {a, c} but not {a, d}, and everything covers an empty set.
  return std::includes(plain.begin(), plain.end(), older.plain.begin(), older.plain.end()) &&
         std::includes(masked.begin(), masked.end(), older.masked.begin(), older.masked.end());
}

// Takes no lock itself; backup_into calls it with the connection's mutex held. *error is written
// only on failure, so callers must pass it in empty to tell a failure from a store without
// entries.
StoredKeys stored_keys(SqliteConnection& connection, std::string* error) {
  StoredKeys keys;
  SqliteStatement plain(connection.handle(), "SELECT key FROM plain_prefs");
  SqliteStatement::Step step = plain.step();
  for (; step == SqliteStatement::Step::row; step = plain.step()) keys.plain.emplace(plain.column_text(0));
  // Rows read before the error are thrown away, since a partial list would look like a store that
  // had lost entries.
  if (step == SqliteStatement::Step::error) {
    if (error != nullptr) *error = connection.last_error();
    return {};
  }
  SqliteStatement masked(connection.handle(), "SELECT key_hash FROM masked_prefs");
  step = masked.step();
  for (; step == SqliteStatement::Step::row; step = masked.step()) {
    const auto hash = masked.column_blob(0);
    // The "?" keeps a hash of the wrong length distinct from any proper one: 31 bytes give 62
    // digits and a "?", while 32 bytes give 64 digits alone.
    keys.masked.insert(hex(hash) + (hash.size() == kMaskedKeyHashBytes ? "" : "?"));
  }
  if (step == SqliteStatement::Step::error) {
    if (error != nullptr) *error = connection.last_error();
    return {};
  }
  return keys;
}

StoreCheck check_store(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(file, ec);
  if (!std::filesystem::exists(status)) return {};
  if (!std::filesystem::is_regular_file(status)) return damaged("it is not a regular file");
  if (auto problem = neighbour_problem(file)) return damaged(*problem);
  if (std::filesystem::file_size(file, ec) == 0 && !ec) {
    StoreCheck check;
    check.state = StoreCheck::State::empty;
    return check;
  }
  std::string error;
  StoredKeys keys;
  {
    auto connection = SqliteConnection::open_read_only(file, &error);
    if (connection == nullptr) return damaged(error);
    if (auto problem = structure_problem(*connection)) return failed(*connection, *problem);
    const auto version = single_number(*connection, "PRAGMA user_version");
    if (!version.has_value()) return failed(*connection, connection->last_error());
    if (*version < 0) return damaged("its schema number is damaged (" + std::to_string(*version) + ")");
    if (*version > kNewestSchema) {
      StoreCheck check;
      check.state = StoreCheck::State::newer;
      check.schema = *version;
      check.reason = "written by a newer version (schema " + std::to_string(*version) + ")";
      return check;
    }
    if (*version == 0) {
      StoreCheck check;  // made but never set up: nothing stored yet
      check.state = StoreCheck::State::whole;
      return check;
    }
    keys = stored_keys(*connection, &error);
    if (!error.empty()) return failed(*connection, error);
    if (auto problem = layout_problem(*connection, keys)) return std::move(*problem);
  }
  const auto database = PrefsDatabase::open_file_for_reading(file, {}, &error);
  if (database == nullptr) return damaged(error);
  StoreCheck check;
  check.plain = database->prefs().list();
  check.masked_readable = database->masked().list().size();
  check.masked_unreadable = keys.masked.size() - std::min(keys.masked.size(), check.masked_readable);
  check.plain_unreadable = keys.plain.size() - std::min(keys.plain.size(), check.plain.size());
  check.keys = std::move(keys);
  if (check.masked_unreadable > 0) {
    check.state = StoreCheck::State::damaged;
    check.reason = "masked entries failing their integrity check: " + std::to_string(check.masked_unreadable);
    return check;
  }
  check.state = StoreCheck::State::whole;
  return check;
}

std::string describe(const StoreCheck& check) {
  using State = StoreCheck::State;
  switch (check.state) {
    case State::missing: return "missing";
    case State::empty: return "empty (0 bytes)";
    case State::newer:
    case State::busy: return check.reason;
    case State::damaged: return "damaged: " + check.reason;
    case State::whole: break;
  }
  return "whole (" + std::to_string(check.plain.size()) + " plain, " + std::to_string(check.masked_readable) +
         " masked entries)";
}

FolderCheck check_folder(const std::filesystem::path& data_dir) {
  using Verdict = FolderCheck::Verdict;
  using State = StoreCheck::State;
  FolderCheck folder;
  folder.store = check_store(data_dir / PrefsDatabase::kFileName);
  folder.copy = check_store(data_dir / kRecoveryCopyName);
  StoreCheck& store = folder.store;
  const StoreCheck& copy = folder.copy;
  if (store.state == State::busy || copy.state == State::busy) {
    folder.verdict = Verdict::busy;
    return folder;
  }
  if (store.state == State::newer && copy.is_whole()) {
    // Every start of a build renews the copy in its own schema, so a newer
    // store beside a whole copy of ours is a damaged header byte (or a newer
    // build that never got as far as its first save point): the store is set
    // aside, not lost, and the copy put in its place.
    store.state = State::damaged;
    store.reason = "its schema number is damaged (it reads " + std::to_string(store.schema) +
                   " beside a whole recovery copy of schema " + std::to_string(kNewestSchema) + ")";
  }
  if (store.state == State::newer) {
    folder.verdict = Verdict::newer;
    return folder;
  }
  if (store.is_whole() && copy.is_whole() && !store.keys.covers(copy.keys)) {
    store.state = State::damaged;
    store.reason = "it lacks entries that its recovery copy holds";
  }
  const bool store_lost = store.state == State::missing || store.state == State::empty;
  if (store.is_whole() || (store_lost && copy.state == State::missing)) {
    const bool copy_bad = copy.state == State::damaged || copy.state == State::empty;
    folder.verdict = copy_bad ? Verdict::copy_damaged : Verdict::whole;
    return folder;
  }
  folder.store_damage = store.state == State::empty ? "it is empty" : store_lost ? "it is missing" : store.reason;
  folder.verdict = copy.is_whole() ? Verdict::restore : Verdict::unrecoverable;
  return folder;
}

}  // namespace poromina::platform
