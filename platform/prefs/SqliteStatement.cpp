/*
 * Carries one SQLite statement from preparation to finalisation and remembers failures instead of
 * throwing. A failed prepare leaves a null handle and a failed bind clears a flag; step() turns
 * either into Step::error, so callers can bind without checking and test only the step. Nothing
 * here locks, so threads sharing a connection must hold its mutex.
 */
#include "platform/prefs/SqliteStatement.h"

#include <sqlite3.h>

#include <cassert>

namespace poromina::platform {

namespace {

// Empty text and blobs still need a non-null pointer, or SQLite stores NULL.
const char kEmpty[1] = {'\0'};

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
  assert(db != nullptr);
  // The length is passed, so the SQL needs no terminating zero. Only the first statement in the
  // text is prepared; the rest is ignored.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::bind_text(int index, std::string_view text) {
  if (statement_ == nullptr) return;
  const char* data = text.empty() ? kEmpty : text.data();
  // A null destructor means SQLite does not copy: the caller keeps the text alive.
  note_bind(sqlite3_bind_text64(statement_, index, data, text.size(), nullptr, SQLITE_UTF8));
}

void SqliteStatement::bind_int(int index, std::int64_t value) {
  if (statement_ == nullptr) return;
  note_bind(sqlite3_bind_int64(statement_, index, value));
}

void SqliteStatement::bind_double(int index, double value) {
  if (statement_ == nullptr) return;
  note_bind(sqlite3_bind_double(statement_, index, value));
}

void SqliteStatement::bind_blob(int index, std::span<const unsigned char> bytes) {
  if (statement_ == nullptr) return;
  const void* data = bytes.empty() ? static_cast<const void*>(kEmpty) : bytes.data();
  note_bind(sqlite3_bind_blob64(statement_, index, data, bytes.size(), nullptr));
}

SqliteStatement::Step SqliteStatement::step() {
  if (!ok()) return Step::error;
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW: return Step::row;
    case SQLITE_DONE: return Step::done;
    // Busy, constraint and corruption errors all end here; the connection's last_error() has the
    // details.
    default: return Step::error;
  }
}

// Test the type before reading a value: SQLite converts on reading, so the text "12" would come
// back from column_int as 12.
bool SqliteStatement::column_is_integer(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_INTEGER;
}

bool SqliteStatement::column_is_real(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_FLOAT;
}

bool SqliteStatement::column_is_text(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_TEXT;
}

bool SqliteStatement::column_is_blob(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_BLOB;
}

std::int64_t SqliteStatement::column_int(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::column_double(int column) const {
  return sqlite3_column_double(statement_, column);
}

std::string_view SqliteStatement::column_text(int column) const {
  // The text is fetched before its size because fetching may convert it and change the byte count.
  // The view points into SQLite's memory and ends with the next step() or the destructor.
  const unsigned char* text = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (text == nullptr || size <= 0) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

std::span<const unsigned char> SqliteStatement::column_blob(int column) const {
  const void* blob = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (blob == nullptr || size <= 0) return {};
  return {static_cast<const unsigned char*>(blob), static_cast<std::size_t>(size)};
}

void SqliteStatement::note_bind(int result) {
  // Never set back to true, so a later successful bind cannot hide an earlier failure.
  if (result != SQLITE_OK) binds_ok_ = false;
}

}  // namespace poromina::platform
