#pragma once
// One prepared statement. Values always go in through bind_*, never into the
// SQL text. Bound text and blobs are not copied: they must outlive step().
#include <cstdint>
#include <span>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace poromina::platform {

class SqliteStatement {
 public:
  enum class Step { row, done, error };

  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // False when the statement did not prepare or a bind failed; step() then fails too.
  bool ok() const { return statement_ != nullptr && binds_ok_; }

  // Parameter indexes start at 1, as in the SQL ("?1").
  void bind_text(int index, std::string_view text);
  void bind_int(int index, std::int64_t value);
  void bind_double(int index, double value);
  void bind_blob(int index, std::span<const unsigned char> bytes);

  Step step();

  // Column indexes start at 0; only valid after step() gave Step::row.
  bool column_is_integer(int column) const;
  bool column_is_real(int column) const;
  bool column_is_text(int column) const;
  bool column_is_blob(int column) const;
  std::int64_t column_int(int column) const;
  double column_double(int column) const;
  std::string_view column_text(int column) const;
  std::span<const unsigned char> column_blob(int column) const;

 private:
  void note_bind(int result);

  sqlite3_stmt* statement_ = nullptr;
  bool binds_ok_ = true;
};

}  // namespace poromina::platform
