/*
 * Checks a world file through a read-only connection and sums up the result as a report and one
 * line of text. The lock is looked at first, then the journal if no one holds the file, then the
 * database itself: schema version, integrity, tables, rows. Most failures end the check at once,
 * but integrity problems are held back until the rows have been read.
 */
#include "server/WorldFileCheck.h"

#include <sqlite3.h>

#include <system_error>

#include "server/FileLock.h"
#include "server/SqliteWorldFile.h"
#include "server/WalCheck.h"

namespace poromina::server {
namespace {

WorldFileReport damaged(std::string problem) {
  // Starts from a fresh report, so a damaged one carries the problem alone and in_use and
  // journal_saves return to their defaults.
  WorldFileReport out;
  out.problem = std::move(problem);
  return out;
}

// The checks the store makes at start, in the same order, on a read-only connection.
WorldFileReport check_open_file(sqlite3* db, WorldFileReport out) {
  std::string why;
  const std::int64_t version = world_schema_version(db);
  if (version < 0) return damaged(sqlite3_errmsg(db));
  if (!check_world_schema_version(version, &why)) return damaged(why);
  const auto problems = integrity_problems(db, &why);
  // No list means the integrity check itself failed; a list with entries is a finding, and the
  // checks go on to learn how far the damage reaches.
  if (!problems) return damaged(why);
  if (!check_world_tables(db, &why)) return damaged(problems->empty() ? why : describe_integrity_problems(*problems));
  const auto world = read_world(db, version >= kFirstSummedSchema, &why);
  if (!problems->empty()) {
    // All three are needed: the rows could be read, nothing but index entries is wrong, and the
    // schema is new enough to have the row checksums that the message relies on.
    const bool mendable = world && only_index_entries(*problems) && version >= kFirstSummedSchema;
    return damaged(describe_integrity_problems(*problems) +
                   (mendable ? "; only index entries, and every row matches its checksum: the server rebuilds "
                               "the index from the rows at its next start, keeping the file as found"
                             : world ? std::string() : "; and " + why));
  }
  if (!world) return damaged(why);
  out.whole = true;
  out.schema_version = version;
  out.players = world->players.size();
  out.chat_lines = world->chat.size();
  // Without counters lap stays 0, which describe() prints as "never saved".
  if (world->counters) {
    out.lap = world->counters->lap;
    out.population = world->counters->population;
  }
  return out;
}

}  // namespace

WorldFileReport check_world_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return damaged("no world file there");
  WorldFileReport out;
  out.in_use = FileLock::held_elsewhere(file.string() + ".lock");
  // A running server may be writing its journal at this moment, so it is checked only when the
  // lock is free.
  if (!out.in_use) {
    WalSummary summary;
    std::string problem;
    if (!check_wal(file.string() + "-wal", summary, &problem)) return damaged(problem);
    out.journal_saves = summary.committed_saves;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  WorldFileReport report = rc == SQLITE_OK ? check_open_file(db, out) : damaged(sqlite3_errstr(rc));
  // Also needed after a failed open, as SQLite usually hands out a handle even then; closing a
  // null one does nothing.
  sqlite3_close(db);
  return report;
}

std::string describe(const std::filesystem::path& file, const WorldFileReport& report) {
  if (!report.whole) return "damaged: " + file.string() + ": " + report.problem;
  std::string out = "whole: " + file.string() + ": " + std::to_string(report.players) + " players, " +
                    std::to_string(report.chat_lines) + " chat lines, ";
  out += report.lap == 0 ? std::string("never saved")
                         : "lap " + std::to_string(report.lap) + ", population " + std::to_string(report.population);
  out += ", schema " + std::to_string(report.schema_version);
  if (report.schema_version < kFirstSummedSchema) out += " (rows get their checksums at the next start)";
  if (report.journal_saves > 0) out += ", " + std::to_string(report.journal_saves) + " saves in its journal";
  if (report.in_use) out += "; in use by a running server";
  return out;
}

}  // namespace poromina::server
