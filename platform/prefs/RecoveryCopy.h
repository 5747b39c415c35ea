#pragma once
// The recovery copy beside the store, and the two moves that mend a damaged
// store with it. Every file is written under a temporary name, synced and
// renamed, so a crash leaves the old file or the new one, never half of one.
// Nothing here deletes a file the player's data was ever in.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace poromina::platform {

class SqliteConnection;

inline constexpr std::string_view kRecoveryCopyName = "prefs-copy.sqlite3";

// Copies the open store through SQLite's backup API into `copy`, as one
// self-contained file (no write-ahead log), and keeps it only when it checks
// whole and holds the same keys as the store.
bool write_recovery_copy(SqliteConnection& store, const std::filesystem::path& copy, std::string* error);

// Renames `file` (and its -wal and -shm) to "<name>.damaged-YYYYMMDD-HHMMSS"
// (UTC), with "-2", "-3"... when that name is taken. The new path, or
// nullopt with *error set.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& file, std::string* error);

// Puts the bytes of `copy` at `store`, which must not exist (moved aside).
bool restore_from_copy(const std::filesystem::path& copy, const std::filesystem::path& store, std::string* error);

}  // namespace poromina::platform
