#pragma once
// A checksum stored with every row of the world file. SQLite's own checks
// see a damaged page but not a changed byte inside a row that still reads
// as a well-formed value (a player's key or name, a total): the row's sum,
// made from every value in it, tells that row from the one the server wrote.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/WorldRecords.h"

namespace poromina::server {

// Built from a row's values in column order, each marked with its kind and
// length so that no two different rows read the same.
class RowSum {
 public:
  explicit RowSum(std::string_view table);
  RowSum& integer(std::int64_t v);
  RowSum& text(std::string_view v);
  // The first 63 bits of the SHA-256 of everything added, as SQLite stores it.
  std::int64_t value() const;

 private:
  std::string bytes_;
};

// Each table's row as it is stored.
std::int64_t counter_sum(std::string_view name, std::int64_t value);
std::int64_t player_sum(const PlayerRecord& p);
std::int64_t area_sum(std::string_view table, std::int64_t number, std::int64_t points);
std::int64_t chat_sum(const ChatLine& line);

}  // namespace poromina::server
