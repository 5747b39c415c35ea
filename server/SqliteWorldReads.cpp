// Reading the world file's rows, each checked before the world takes it.

#include <climits>
#include <cstdint>
#include <string_view>

#include "server/ServerMessage.h"
#include "server/SqliteStatement.h"
#include "server/SqliteWorldFile.h"
#include "server/TextRules.h"
#include "server/WorldRowSum.h"

namespace poromina::server {
namespace {

constexpr std::int64_t kNoLimit = INT64_MAX;
constexpr std::int64_t kMostArea = INT16_MAX;  // area numbers travel as 16 bits
// Names come from HELLO and NAME, whose limit can be set up to this.
constexpr std::size_t kMaxStoredName = 255;

// A stored integer the world can take as it is. Read as text, a number cut
// to 16 bits or a negative total clamped to 0, a damaged row would load as
// some other value and be saved back over the real one; it is refused with
// its row named instead.
class IntegerColumns {
 public:
  IntegerColumns(const Statement& q, std::string row) : q_(q), row_(std::move(row)) {}

  std::int64_t get(int column, const char* name, std::int64_t low, std::int64_t high) {
    if (!problem_.empty()) return 0;
    if (q_.type(column) != SQLITE_INTEGER) {
      problem_ = row_ + " has " + name + " '" + q_.text(column).substr(0, 40) + "', not an integer";
      return 0;
    }
    const std::int64_t v = q_.integer(column);
    if (v < low || v > high) {
      problem_ = row_ + " has " + name + " " + std::to_string(v) + ", outside " + std::to_string(low) + ".." +
                 (high == kNoLimit ? std::string() : std::to_string(high));
      return 0;
    }
    return v;
  }
  // The row's stored sum against the one its values make; reads nothing
  // when an earlier column was already refused.
  void expect_sum(bool with_sums, int column, std::int64_t made) {
    if (!with_sums || !problem_.empty()) return;
    if (q_.type(column) != SQLITE_INTEGER || q_.integer(column) != made) {
      problem_ = row_ + " does not match its checksum: it was changed outside the server, or the file is damaged";
    }
  }
  // Empty while every column read was fine.
  const std::string& problem() const { return problem_; }

 private:
  const Statement& q_;
  std::string row_;
  std::string problem_;
};

bool refuse(const std::string& problem, std::string* error) {
  if (error) *error = problem;
  return false;
}

std::string sum_column(bool with_sums) { return with_sums ? ", sum" : ", NULL"; }

bool load_counters(sqlite3* db, bool with_sums, WorldSnapshot& out, std::string* error) {
  Statement q(db, "SELECT name, value" + sum_column(with_sums) + " FROM counters");
  if (!q.ok()) return sqlite_fail(db, error);
  WorldCounters counters;
  int found = 0;
  int rc = SQLITE_ROW;
  while ((rc = q.step()) == SQLITE_ROW) {
    const std::string name = q.text(0);
    IntegerColumns row(q, "stored counter " + name);
    if (name == "lap") {
      // The world checks the lap's range; here it only has to fit.
      counters.lap = static_cast<std::int16_t>(row.get(1, "value", INT16_MIN, INT16_MAX));
      ++found;
    } else if (name == "population") {
      counters.population = static_cast<std::uint64_t>(row.get(1, "value", 0, kNoLimit));
      ++found;
    }
    if (q.type(1) == SQLITE_INTEGER) row.expect_sum(with_sums, 2, counter_sum(name, q.integer(1)));
    if (!row.problem().empty()) return refuse(row.problem(), error);
  }
  if (rc != SQLITE_DONE) return sqlite_fail(db, error);
  if (found == 2) out.counters = counters;
  return true;
}

bool load_players(sqlite3* db, bool with_sums, WorldSnapshot& out, std::string* error) {
  Statement q(db, "SELECT id, key, name, prefecture, country, total, daily, daily_day" + sum_column(with_sums) +
                      " FROM players ORDER BY id");
  if (!q.ok()) return sqlite_fail(db, error);
  int rc = SQLITE_ROW;
  while ((rc = q.step()) == SQLITE_ROW) {
    PlayerRecord p;
    IntegerColumns row(q, "stored player row " + q.text(0));
    p.id = static_cast<std::uint64_t>(row.get(0, "id", 1, kNoLimit));
    p.key = q.text(1);
    p.name = q.text(2);
    // 0 is "not chosen", which is also what is kept for a number below it.
    p.prefecture = static_cast<std::int16_t>(row.get(3, "prefecture", kNoArea, kMostArea));
    p.country = static_cast<std::int16_t>(row.get(4, "country", kNoArea, kMostArea));
    p.total = static_cast<std::uint64_t>(row.get(5, "total", 0, kNoLimit));
    p.daily = static_cast<std::uint64_t>(row.get(6, "daily", 0, kNoLimit));
    p.daily_day = static_cast<std::int32_t>(row.get(7, "daily_day", 0, INT32_MAX));
    if (!row.problem().empty()) return refuse(row.problem(), error);
    if (p.name.size() > kMaxStoredName || !is_valid_utf8(p.name)) {
      return refuse("stored player " + std::to_string(p.id) + " has a name of " + std::to_string(p.name.size()) +
                        " bytes that is not UTF-8 of at most " + std::to_string(kMaxStoredName),
                    error);
    }
    row.expect_sum(with_sums, 8, player_sum(p));
    if (!row.problem().empty()) return refuse(row.problem(), error);
    out.players.push_back(std::move(p));
  }
  return rc == SQLITE_DONE || sqlite_fail(db, error);
}

bool load_areas(sqlite3* db, bool with_sums, const char* table, std::vector<AreaTotal>& out, std::string* error) {
  Statement q(db, std::string("SELECT number, points") + sum_column(with_sums) + " FROM " + table);
  if (!q.ok()) return sqlite_fail(db, error);
  int rc = SQLITE_ROW;
  while ((rc = q.step()) == SQLITE_ROW) {
    IntegerColumns row(q, std::string("stored ") + table + " row " + q.text(0));
    const auto number = static_cast<std::int16_t>(row.get(0, "number", 1, kMostArea));
    const auto points = static_cast<std::uint64_t>(row.get(1, "points", 0, kNoLimit));
    row.expect_sum(with_sums, 2, area_sum(table, number, static_cast<std::int64_t>(points)));
    if (!row.problem().empty()) return refuse(row.problem(), error);
    out.push_back(AreaTotal{number, points});
  }
  return rc == SQLITE_DONE || sqlite_fail(db, error);
}

bool load_chat(sqlite3* db, bool with_sums, WorldSnapshot& out, std::string* error) {
  Statement q(db, "SELECT seq, name, rank, text, stamp" + sum_column(with_sums) + " FROM chat ORDER BY seq");
  if (!q.ok()) return sqlite_fail(db, error);
  int rc = SQLITE_ROW;
  while ((rc = q.step()) == SQLITE_ROW) {
    IntegerColumns row(q, "stored chat line " + q.text(0));
    const auto seq = static_cast<std::uint64_t>(row.get(0, "seq", 1, kNoLimit));
    const auto rank = static_cast<std::uint64_t>(row.get(2, "rank", 0, UINT32_MAX));
    if (!row.problem().empty()) return refuse(row.problem(), error);
    ChatLine line{seq, q.text(1), rank, q.text(3), q.text(4)};
    // Every kept line is sent to players as it stands, so each must fit a message.
    if (!encode_chat(ChatLineView{line.name, line.rank, line.text, line.stamp})) {
      return refuse("stored chat line " + std::to_string(line.seq) + " does not fit one message", error);
    }
    row.expect_sum(with_sums, 5, chat_sum(line));
    if (!row.problem().empty()) return refuse(row.problem(), error);
    out.chat.push_back(std::move(line));
  }
  return rc == SQLITE_DONE || sqlite_fail(db, error);
}

}  // namespace

std::optional<WorldSnapshot> read_world(sqlite3* db, bool with_sums, std::string* error) {
  WorldSnapshot out;
  const bool ok = load_counters(db, with_sums, out, error) && load_players(db, with_sums, out, error) &&
                  load_areas(db, with_sums, "prefectures", out.prefectures, error) &&
                  load_areas(db, with_sums, "countries", out.countries, error) &&
                  load_chat(db, with_sums, out, error);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace poromina::server
