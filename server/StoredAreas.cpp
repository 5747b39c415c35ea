/*
 * Compares the area numbers of a loaded snapshot with the configured maxima and puts the first
 * mismatch into words. Prefecture totals come first, then country totals, then each player's two
 * settings, and the first problem ends the search. An empty string means "no problem" at both
 * levels, which works because outside() always returns some text.
 */
#include "server/StoredAreas.h"

#include <vector>

namespace poromina::server {
namespace {

std::string outside(const std::string& row, std::int16_t number, int low, std::int16_t high, const char* key) {
  return row + " is " + std::to_string(number) + ", outside " + std::to_string(low) + ".." + std::to_string(high) +
         " (game." + key + ")";
}

std::string table_problem(const std::vector<AreaTotal>& rows, const char* table, std::int16_t max, const char* key) {
  for (const auto& a : rows) {
    // Zero is refused here, unlike in a player's settings: with a max of 47, rows 0 and 48 are
    // reported while 1 and 47 pass.
    if (a.number < 1 || a.number > max) return outside(std::string("stored ") + table + " row", a.number, 1, max, key);
  }
  return {};
}

}  // namespace

std::string stored_area_problem(const WorldSnapshot& snapshot, std::int16_t max_prefecture, std::int16_t max_country) {
  if (auto problem = table_problem(snapshot.prefectures, "prefectures", max_prefecture, "max_prefecture");
      !problem.empty()) {
    return problem;
  }
  if (auto problem = table_problem(snapshot.countries, "countries", max_country, "max_country"); !problem.empty()) {
    return problem;
  }
  for (const auto& p : snapshot.players) {
    const std::string row = "stored player " + std::to_string(p.id);
    if (p.prefecture < kNoArea || p.prefecture > max_prefecture) {
      return outside(row + "'s prefecture", p.prefecture, kNoArea, max_prefecture, "max_prefecture");
    }
    if (p.country < kNoArea || p.country > max_country) {
      return outside(row + "'s country", p.country, kNoArea, max_country, "max_country");
    }
  }
  return {};
}

}  // namespace poromina::server
