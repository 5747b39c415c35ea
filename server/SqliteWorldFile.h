#pragma once
// The world file's layout and the checks made on it before it is served,
// shared by the store and by `poromina-server check`.
//
// Schema 2 keeps a checksum in every row (`sum`, see WorldRowSum.h); a
// schema 1 file, from before the sums, gets them once, at its first start,
// after it has passed every other check.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/WorldRecords.h"

namespace poromina::server {

inline constexpr std::int64_t kWorldSchemaVersion = 2;
inline constexpr std::int64_t kFirstSummedSchema = 2;

// The tables of a new world, schema kWorldSchemaVersion.
const char* world_schema_sql();
// -1 when it cannot be read.
std::int64_t world_schema_version(sqlite3* db);
// 0 (a file SQLite made but no server filled), 1 and kWorldSchemaVersion are known.
bool check_world_schema_version(std::int64_t version, std::string* error);
// A file that exists but lacks a table is someone's world emptied or damaged.
bool check_world_tables(sqlite3* db, std::string* error);
// SQLite's own check of every page, index and row count.
bool check_world_integrity(sqlite3* db, std::string* error);
// The same, in two parts: what the check found (empty: whole; nullopt with
// the reason when it could not run), and whether all of it lies in index
// entries, which REINDEX rebuilds from the rows without losing anything.
std::optional<std::vector<std::string>> integrity_problems(sqlite3* db, std::string* error);
bool only_index_entries(const std::vector<std::string>& problems);
std::string describe_integrity_problems(const std::vector<std::string>& problems);
// SQLite's online backup of `from` into a new file `to`, which stands alone
// (rollback journal, so no -wal goes with it).
bool copy_database(sqlite3* from, const std::filesystem::path& to, std::string* error);
// Schema 1 to 2: adds each row's sum, in one transaction. `world` is the file
// as read, every value checked.
bool add_row_sums(sqlite3* db, const WorldSnapshot& world, std::string* error);

// Every row, checked: values a message could not carry and, from schema 2 on,
// rows that do not match their sum stop the read with the row named.
std::optional<WorldSnapshot> read_world(sqlite3* db, bool with_sums, std::string* error);

}  // namespace poromina::server
