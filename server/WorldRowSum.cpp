/*
 * Reduces one stored row to a 63-bit number. A RowSum begins with the table's name, gathers each
 * value as tagged bytes, and value() hashes the lot with SHA-256. The functions at the end fix
 * which values of a row go in and in what order, so the side that writes a row and the side that
 * checks it must share them. Changing a tag, a width or the order changes the sums of rows already
 * stored.
 */
#include "server/WorldRowSum.h"

#include <openssl/evp.h>

#include <array>
#include <cassert>

namespace poromina::server {
namespace {

// Shifting puts the lowest byte first on any host: 258 becomes 02 01 and six zero bytes.
void append_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

RowSum::RowSum(std::string_view table) { text(table); }

RowSum& RowSum::integer(std::int64_t v) {
  bytes_.push_back('i');
  append_u64(bytes_, static_cast<std::uint64_t>(v));
  return *this;
}

RowSum& RowSum::text(std::string_view v) {
  bytes_.push_back('t');
  // Without the length, "ab" then "tc" could run into a neighbouring value's bytes.
  append_u64(bytes_, v.size());
  bytes_.append(v);
  return *this;
}

std::int64_t RowSum::value() const {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const int ok = EVP_Digest(bytes_.data(), bytes_.size(), digest.data(), &length, EVP_sha256(), nullptr);
  assert(ok == 1 && length >= 8);
  (void)ok;
  std::uint64_t v = 0;
  // The first digest byte ends up highest; the later shift drops the eighth byte's lowest bit.
  for (int i = 0; i < 8; ++i) v = (v << 8) | digest[static_cast<std::size_t>(i)];
  return static_cast<std::int64_t>(v >> 1);  // kept positive: easier to read in a dump
}

std::int64_t counter_sum(std::string_view name, std::int64_t value) {
  return RowSum("counters").text(name).integer(value).value();
}

std::int64_t player_sum(const PlayerRecord& p) {
  return RowSum("players")
      .integer(static_cast<std::int64_t>(p.id))
      .text(p.key)
      .text(p.name)
      .integer(p.prefecture)
      .integer(p.country)
      .integer(static_cast<std::int64_t>(p.total))
      .integer(static_cast<std::int64_t>(p.daily))
      .integer(p.daily_day)
      .value();
}

std::int64_t area_sum(std::string_view table, std::int64_t number, std::int64_t points) {
  return RowSum(table).integer(number).integer(points).value();
}

std::int64_t chat_sum(const ChatLine& line) {
  return RowSum("chat")
      .integer(static_cast<std::int64_t>(line.seq))
      .text(line.name)
      .integer(static_cast<std::int64_t>(line.rank))
      .text(line.text)
      .text(line.stamp)
      .value();
}

}  // namespace poromina::server
