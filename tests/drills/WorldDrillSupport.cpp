/*
 * Runs the server as a child process and turns what it leaves on disk into values a test can
 * compare. start() writes the config, spawns the server and polls its log until it serves; stop()
 * ends it and keeps the exit status, which start() clears for the next run. read_rows() turns a
 * world file into text, and changed_columns() compares two such readings. A reading taken while
 * the server runs shows just what has been saved so far.
 */
#include "tests/drills/WorldDrillSupport.h"

#include <signal.h>
#include <sqlite3.h>

#include <cstdio>
#include <thread>

#include "tests/drills/WirePlayer.h"

namespace poromina::drills {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStartLimit{30};

const char* const kTables[][2] = {{"counters", "name"},
                                  {"players", "id"},
                                  {"prefectures", "number"},
                                  {"countries", "number"},
                                  {"chat", "seq"}};

// Closes the quotes around a quote mark and opens them again: it's becomes 'it'\''s', which the
// shell reads as one word.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The prefix keeps the integer 5 ("i:5") apart from the text 5 ("t:5"), so a change of type shows
// up as a change of value.
std::string column_text(sqlite3_stmt* q, int column) {
  const auto* p = sqlite3_column_text(q, column);
  const char* type = sqlite3_column_type(q, column) == SQLITE_INTEGER ? "i:" : "t:";
  return p ? type + std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(q, column)))
           : std::string("null");
}

}  // namespace

void write_text(const fs::path& file, const std::string& text);

std::string many_players_config() {
  return "[game]\nnew_players_per_address_per_minute = 1000000\nnew_players_per_address_burst = 1000000\n"
         "max_players = 100000\n[world]\nkills_per_second_per_address = 10000000\n";
}

WorldServer::WorldServer(fs::path folder, fs::path data_dir, std::string config)
    : folder_(std::move(folder)), data_dir_(std::move(data_dir)), config_(std::move(config)) {}

void write_text(const fs::path& file, const std::string& text) {
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (!f) return;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

bool WorldServer::start(const std::string& shell_prefix) {
  fs::create_directories(folder_);
  const auto config_file = folder_ / "server.toml";
  write_text(config_file, config_);
  // A second start of the same object gets a new file, so the search below cannot find the lines
  // of its earlier run.
  const auto log_file = folder_ / ("server-" + std::to_string(++runs_) + ".log");
  std::vector<std::string> argv{POROMINA_SERVER_EXE, "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0",
                                "--data-dir", data_dir_.string(), "--config", config_file.string()};
  if (!shell_prefix.empty()) {
    // exec puts the server in the shell's own process, so signals reach the server itself, and
    // limits and ignored signals set by the prefix carry over.
    std::string command = shell_prefix + "; exec";
    for (const auto& a : argv) command += " " + shell_quote(a);
    argv = {"/bin/sh", "-c", command};
  }
  exit_.reset();
  game_port_ = 0;
  std::string error;
  child_ = e2e::ChildProcess::spawn(argv, folder_ / "server.out", log_file, &error);
  if (!child_) return false;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string log_text = e2e::read_file(log_file);
    const std::string marker = "game: listening on 127.0.0.1:";
    const auto at = log_text.find(marker);
    if (at != std::string::npos && log_text.find("status: serving HTTP at ") != std::string::npos) {
      game_port_ = static_cast<std::uint16_t>(std::stoi(log_text.substr(at + marker.size())));
      return true;
    }
    // Serves as the pause between polls and as the check for an exit. A recorded status tells an
    // early exit from a timeout, which leaves exit_ empty.
    exit_ = child_->wait_for(20ms);
    if (exit_) return false;
  }
  return false;
}

std::optional<int> WorldServer::stop(int signal_number, std::chrono::milliseconds limit) {
  // A process already known to have ended is not signalled again: its recorded status is returned,
  // or nothing when no child was spawned.
  if (!child_ || exit_) return exit_;
  child_->send_signal(signal_number);
  exit_ = child_->wait_for(limit);
  return exit_;
}

void WorldServer::kill_hard() { stop(SIGKILL, 10s); }

void WorldServer::reload(const std::string& config) {
  // The file changes but config_ does not: another start() writes the constructor's text back.
  write_text(folder_ / "server.toml", config);
  if (child_ && !exit_) child_->send_signal(SIGHUP);
}

std::string WorldServer::log() const { return e2e::read_file(folder_ / ("server-" + std::to_string(runs_) + ".log")); }

std::string drill_guid(int n) {
  char text[40] = {};
  // Twelve digits with leading zeros: player 7 ends in 000000000007. The text is 36 characters,
  // which fits with its terminator.
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}

bool add_players(std::uint16_t port, int first, int last, int (*kills)(int)) {
  for (int n = first; n <= last; ++n) {
    if (!log_in_and_report(port, drill_guid(n), "P" + std::to_string(n), kills(n))) return false;
  }
  return true;
}

std::size_t WorldRows::players() const {
  const auto it = tables.find("players");
  return it == tables.end() ? 0 : it->second.size();
}

std::uint64_t WorldRows::total_kills() const {
  std::uint64_t sum = 0;
  const auto it = tables.find("players");
  if (it == tables.end()) return 0;
  for (const auto& [id, columns] : it->second) {
    // Index 5 is the total (see kPlayerColumns); a value not stored as an integer is left out of
    // the sum.
    if (columns.size() > 5 && columns[5].rfind("i:", 0) == 0) sum += std::stoull(columns[5].substr(2));
  }
  return sum;
}

std::optional<WorldRows> read_rows(const fs::path& world_file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(world_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  WorldRows rows;
  bool ok = true;
  for (const auto& [table, key] : kTables) {
    sqlite3_stmt* q = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY " + key;
    // After a first failure the short circuit leaves q null for the remaining tables, and
    // finalizing null does nothing.
    ok = ok && sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK;
    int rc = SQLITE_ROW;
    while (ok && (rc = sqlite3_step(q)) == SQLITE_ROW) {
      std::vector<std::string> columns;
      for (int c = 0; c < sqlite3_column_count(q); ++c) {
        if (std::string(sqlite3_column_name(q, c)) != "sum") columns.push_back(column_text(q, c));
      }
      rows.tables[table][column_text(q, 0)] = std::move(columns);
    }
    // Another code than SQLITE_DONE means the rows broke off early, so a half-read table makes the
    // whole reading nullopt.
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  if (!ok) return std::nullopt;
  return rows;
}

// An empty result means no difference was found. A player's total of 5 against 6 gives
// "players.total"; a change in the third column of chat gives "chat.column 2".
std::vector<std::string> changed_columns(const WorldRows& before, const WorldRows& after) {
  static const char* const kPlayerColumns[] = {"id", "key", "name", "prefecture", "country", "total", "daily", "daily_day"};
  std::vector<std::string> out;
  for (const auto& [table, rows] : before.tables) {
    const auto other = after.tables.find(table);
    for (const auto& [key, columns] : rows) {
      if (other == after.tables.end()) {
        out.push_back(table + ".row gone");
        continue;
      }
      const auto row = other->second.find(key);
      if (row == other->second.end()) {
        out.push_back(table + ".row gone");
        continue;
      }
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c < row->second.size() && columns[c] == row->second[c]) continue;
        const std::string name = table == "players" && c < 8 ? kPlayerColumns[c] : "column " + std::to_string(c);
        out.push_back(table + "." + name);
      }
    }
    if (other != after.tables.end() && other->second.size() > rows.size()) out.push_back(table + ".row added");
  }
  return out;
}

ToolRun run_server_tool(const fs::path& folder, const std::vector<std::string>& args) {
  fs::create_directories(folder);
  std::vector<std::string> argv{POROMINA_SERVER_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolRun run;
  std::string error;
  auto child = e2e::ChildProcess::spawn(argv, folder / "tool.out", folder / "tool.err", &error);
  if (!child) {
    run.err = error;
    return run;
  }
  run.status = child->wait_for(60s).value_or(-1);
  run.out = e2e::read_file(folder / "tool.out");
  run.err = e2e::read_file(folder / "tool.err");
  return run;
}

void copy_world(const fs::path& from_dir, const fs::path& to_dir) {
  fs::create_directories(to_dir);
  // Saves may still be in the journal alone, so it travels with the database. A journal already in
  // to_dir is not removed when the source has none, so a reused folder has to be emptied first.
  for (const char* suffix : {"", "-wal"}) {
    const fs::path from = from_dir / (std::string("world.sqlite3") + suffix);
    if (fs::exists(from)) fs::copy_file(from, to_dir / from.filename(), fs::copy_options::overwrite_existing);
  }
}

}  // namespace poromina::drills
