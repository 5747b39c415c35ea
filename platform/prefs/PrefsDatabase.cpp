/*
 * Opens the preferences file, prepares its tables and the masking secret, and hands one connection
 * to both stores. Opening for writing first narrows file access, then sets the journal mode, then
 * creates the schema and loads or makes the secret inside one transaction; a failure at any step
 * gives nullptr. Opening for reading changes nothing and puts up with a missing secret, since the
 * plain entries don't need it. Later, checkpoint moves the write-ahead log into the main file
 * under the same connection lock the plain store uses.
 */
#include "platform/prefs/PrefsDatabase.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cassert>
#include <optional>
#include <utility>

#include "platform/prefs/PrivateFiles.h"
#include "platform/prefs/SqliteStatement.h"

namespace poromina::platform {

namespace {

// Must agree with the user_version set by the last statement of kSchema. Files with a higher
// number are refused on both the writing and the reading path.
constexpr std::int64_t kSchemaVersion = 1;
constexpr std::string_view kSecretName = "masked_secret";

// Run in order at each opening for writing. IF NOT EXISTS leaves existing tables as they are, and
// the version is set last, once the tables are there. Changing a column here does not change a
// table that already exists.
constexpr std::string_view kSchema[] = {
    "CREATE TABLE IF NOT EXISTS prefs_meta(name TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS plain_prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
    "CREATE TABLE IF NOT EXISTS masked_prefs("
    "key_hash BLOB PRIMARY KEY NOT NULL, type INTEGER NOT NULL, sealed BLOB NOT NULL)",
    "PRAGMA user_version = 1",
};

// Returns false so that a bool function can fail in one statement; callers that return an optional
// or a pointer ignore the result. With a null error pointer the message is dropped.
bool fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

std::string sqlite_failure(const SqliteConnection& connection, std::string_view what) {
  return std::string(what) + " " + connection.file().string() + ": " + connection.last_error();
}

// WAL so readers (the support command) never block the game; FULL so every
// commit is synced before it returns.
bool set_durability(SqliteConnection& connection, std::string* error) {
  SqliteStatement wal(connection.handle(), "PRAGMA journal_mode = WAL");
  if (wal.step() != SqliteStatement::Step::row) return fail(error, sqlite_failure(connection, "cannot open"));
  if (wal.column_text(0) != "wal") {
    return fail(error, "cannot switch " + connection.file().string() + " to WAL journal mode");
  }
  if (!connection.run("PRAGMA synchronous = FULL")) return fail(error, sqlite_failure(connection, "cannot set up"));
  return true;
}

// A database whose version was never set reports 0; nullopt means the read itself failed.
std::optional<std::int64_t> schema_version(SqliteConnection& connection) {
  SqliteStatement statement(connection.handle(), "PRAGMA user_version");
  if (statement.step() != SqliteStatement::Step::row) return std::nullopt;
  return statement.column_int(0);
}

bool create_schema(SqliteConnection& connection, std::string* error) {
  const auto version = schema_version(connection);
  if (!version.has_value()) return fail(error, sqlite_failure(connection, "cannot read"));
  // Checked before the schema statements run, because the last of them would set a newer file's
  // version back, for example from 2 to 1.
  if (*version > kSchemaVersion) {
    return fail(error, connection.file().string() + " was written by a newer version (schema " +
                           std::to_string(*version) + ")");
  }
  for (const std::string_view sql : kSchema) {
    if (!connection.run(sql)) return fail(error, sqlite_failure(connection, "cannot set up"));
  }
  return true;
}

// nullopt with *error set on failure; {} (empty) secret means none stored yet.
std::optional<Bytes> stored_secret(SqliteConnection& connection, std::string* error) {
  SqliteStatement statement(connection.handle(), "SELECT value FROM prefs_meta WHERE name = ?1");
  statement.bind_text(1, kSecretName);
  switch (statement.step()) {
    case SqliteStatement::Step::row: {
      const auto blob = statement.column_blob(0);
      // A value of the wrong type or length is damage, not absence. Returning the empty result
      // here would send load_or_make_secret down the path for a first open.
      if (!statement.column_is_blob(0) || blob.size() != kMaskSecretBytes) {
        fail(error, "the masked prefs secret in " + connection.file().string() + " is damaged");
        return std::nullopt;
      }
      return Bytes(blob.begin(), blob.end());
    }
    case SqliteStatement::Step::done: return Bytes{};
    case SqliteStatement::Step::error: break;
  }
  fail(error, sqlite_failure(connection, "cannot read"));
  return std::nullopt;
}

// A plain INSERT on a primary key: if a secret is already stored this fails and leaves it alone,
// where an upsert would replace it and orphan the entries sealed with it.
bool store_secret(SqliteConnection& connection, const MaskSecret& secret, std::string* error) {
  SqliteStatement statement(connection.handle(), "INSERT INTO prefs_meta(name, value) VALUES(?1, ?2)");
  statement.bind_text(1, kSecretName);
  statement.bind_blob(2, secret);
  if (statement.step() != SqliteStatement::Step::done) return fail(error, sqlite_failure(connection, "cannot write"));
  return true;
}

// Keeps a failed read (nullopt) apart from an empty table (false), because load_or_make_secret
// goes on to make a new secret when it sees false.
std::optional<bool> has_masked_entries(SqliteConnection& connection) {
  SqliteStatement statement(connection.handle(), "SELECT 1 FROM masked_prefs LIMIT 1");
  switch (statement.step()) {
    case SqliteStatement::Step::row: return true;
    case SqliteStatement::Step::done: return false;
    case SqliteStatement::Step::error: break;
  }
  return std::nullopt;
}

// The installation's secret, made on first open. Masked entries without
// their secret are a damaged store, never a new installation: a new secret
// would leave every entry unreadable for good.
std::optional<MaskSecret> load_or_make_secret(SqliteConnection& connection, std::string* error) {
  const auto stored = stored_secret(connection, error);
  if (!stored.has_value()) return std::nullopt;
  MaskSecret secret{};
  if (!stored->empty()) {
    std::copy(stored->begin(), stored->end(), secret.begin());
    return secret;
  }
  const auto entries = has_masked_entries(connection);
  if (!entries.has_value()) {
    fail(error, sqlite_failure(connection, "cannot read"));
    return std::nullopt;
  }
  if (*entries) {
    fail(error, "the masked prefs secret in " + connection.file().string() + " is missing while masked entries exist");
    return std::nullopt;
  }
  const auto made = MaskCipher::make_secret();
  if (!made.has_value()) {
    fail(error, "cannot make the masked prefs secret: no random bytes");
    return std::nullopt;
  }
  // The secret is returned only once its row is in the transaction; it becomes lasting with the
  // COMMIT in prepare_database.
  if (!store_secret(connection, *made, error)) return std::nullopt;
  return made;
}

// Schema and secret in one immediate transaction, so two processes opening a
// new file at once agree on one secret.
std::optional<MaskSecret> prepare_database(SqliteConnection& connection, std::string* error) {
  // Has to come before BEGIN: SQLite cannot switch to WAL or change the synchronous level inside a
  // transaction.
  if (!set_durability(connection, error)) return std::nullopt;
  // IMMEDIATE takes the write lock now, not at the first write. Of two processes, the later one
  // gets past this line only after the first has finished, and then finds the stored secret
  // instead of making its own.
  if (!connection.run("BEGIN IMMEDIATE")) {
    fail(error, sqlite_failure(connection, "cannot lock"));
    return std::nullopt;
  }
  auto secret = create_schema(connection, error) ? load_or_make_secret(connection, error) : std::nullopt;
  // If COMMIT fails the secret may not be on disk, so it is dropped. That also leads to the
  // ROLLBACK below, the shared exit for each failure after BEGIN.
  if (secret.has_value() && !connection.run("COMMIT")) {
    fail(error, sqlite_failure(connection, "cannot write"));
    secret.reset();
  }
  if (!secret.has_value()) connection.run("ROLLBACK");
  return secret;
}

}  // namespace

std::unique_ptr<PrefsDatabase> PrefsDatabase::open(const std::filesystem::path& data_dir, LogSink log,
                                                   std::string* error) {
  const std::filesystem::path file = data_dir / kFileName;
  // Done before SQLite opens the path, so the folder and file are already private when the first
  // entry is written. The folder comes first because the file lives in it.
  if (!ensure_private_folder(data_dir, error) || !ensure_private_file(file, true, error)) return nullptr;
  // SQLite gives these the database file's mode; narrow any left by older builds.
  for (const char* suffix : {"-wal", "-shm"}) {
    if (!ensure_private_file(file.string() + suffix, false, error)) return nullptr;
  }
  auto connection = SqliteConnection::open(file, error);
  if (connection == nullptr) return nullptr;
  auto secret = prepare_database(*connection, error);
  if (!secret.has_value()) return nullptr;
  std::unique_ptr<PrefsDatabase> database(new PrefsDatabase(std::move(connection), *secret, log));
  // Wipes this local copy once the database has been built from it. A plain memset on an object
  // about to die could be optimized away.
  OPENSSL_cleanse(secret->data(), secret->size());
  return database;
}

std::unique_ptr<PrefsDatabase> PrefsDatabase::open_for_reading(const std::filesystem::path& data_dir, LogSink log,
                                                               std::string* error) {
  std::error_code ec;
  // With an error code these checks don't throw; a folder that cannot be examined counts as
  // missing.
  if (!std::filesystem::is_directory(data_dir, ec)) {
    fail(error, "no folder " + data_dir.string());
    return nullptr;
  }
  const std::filesystem::path file = data_dir / kFileName;
  if (!std::filesystem::is_regular_file(file, ec)) {
    fail(error, "no preferences in " + data_dir.string() + " (" + std::string(kFileName) + " is missing)");
    return nullptr;
  }
  return open_file_for_reading(file, std::move(log), error);
}

std::unique_ptr<PrefsDatabase> PrefsDatabase::open_file_for_reading(const std::filesystem::path& file, LogSink log,
                                                                    std::string* error) {
  auto connection = SqliteConnection::open_read_only(file, error);
  if (connection == nullptr) return nullptr;
  // The schema is not created on this path, so at version 0 the prefs_meta table may not exist and
  // querying it would fail. That is why version 0 skips the lookup and takes the secret as not
  // stored.
  const auto version = schema_version(*connection);
  if (!version.has_value()) {
    fail(error, sqlite_failure(*connection, "cannot read"));
    return nullptr;
  }
  if (*version > kSchemaVersion) {
    fail(error, file.string() + " was written by a newer version (schema " + std::to_string(*version) + ")");
    return nullptr;
  }
  // A store never opened for writing has no secret and no masked entries.
  const auto stored = *version == 0 ? std::optional<Bytes>(Bytes{}) : stored_secret(*connection, error);
  // Only nullopt ends the opening, with the error already set by stored_secret. An empty result
  // goes on, unlike on the writing path.
  if (!stored.has_value()) return nullptr;
  // Without its secret no masked entry reads; the plain ones still do.
  if (stored->empty() && *version != 0 && has_masked_entries(*connection).value_or(false) && log) {
    log("prefs: the masked prefs secret in " + file.string() + " is missing; masked entries cannot be read");
  }
  MaskSecret secret{};
  std::copy(stored->begin(), stored->end(), secret.begin());
  std::unique_ptr<PrefsDatabase> database(new PrefsDatabase(std::move(connection), secret, log));
  OPENSSL_cleanse(secret.data(), secret.size());
  return database;
}

bool PrefsDatabase::checkpoint(std::string* error) {
  if (connection_->read_only()) return true;
  const std::lock_guard lock(connection_->mutex());
  // TRUNCATE: the whole store is in the main file and the log is empty.
  SqliteStatement statement(connection_->handle(), "PRAGMA wal_checkpoint(TRUNCATE)");
  const bool ran = statement.step() == SqliteStatement::Step::row;
  // The first column of the result is SQLite's busy flag: 0 when the checkpoint ran to its end, 1
  // when it was blocked. Getting a row is therefore not yet success.
  if (ran && statement.column_int(0) == 0) return true;
  fail(error, ran ? "cannot checkpoint " + file().string() + ": a reader holds the log"
                  : sqlite_failure(*connection_, "cannot checkpoint"));
  return false;
}

// Members are initialized in declaration order, so connection_ is filled before both stores take a
// reference to what it points at, and it is destroyed after them.
PrefsDatabase::PrefsDatabase(std::unique_ptr<SqliteConnection> connection, const MaskSecret& secret,
                             const LogSink& log)
    : connection_(std::move(connection)), prefs_(*connection_, log), masked_(*connection_, secret, log) {
  assert(connection_ != nullptr);
}

}  // namespace poromina::platform
