/*
 * Builds the server's binary messages, each an i16 reply code followed by fixed-width numbers and
 * length-prefixed texts. Variable messages are measured before they are written: rankings lose the
 * rows at their end, while an information text or chat line that is too long gives nullopt. The
 * population and login count encoders wrap the write functions, so both forms produce the same
 * bytes.
 */
#include "server/ServerMessage.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "server/LittleEndian.h"

namespace poromina::server {
namespace {

static_assert(ByteWriter::kCapacity == kMaxMessageBytes, "a writer holds exactly one message");

// Points and ranks are kept wider than their wire fields; saturate rather
// than wrap so a huge total never shows as a small one.
std::uint32_t wire_u32(std::uint64_t v) {
  // 5,000,000,000 is sent as 4,294,967,295, where a plain cast would give 705,032,704.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

std::int16_t wire_i16(std::uint64_t v) {
  // 40,000 is sent as 32,767, where a plain cast would turn it negative.
  return static_cast<std::int16_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int16_t>::max()));
}

// A name longer than an i16 length can say is cut (never happens with the
// configured nickname limits, but the row must stay well-formed).
std::string_view row_name(const std::string& name) {
  return std::string_view(name).substr(0, std::numeric_limits<std::int16_t>::max());
}

}  // namespace

std::optional<Message> encode_information(std::string_view text) {
  // The 4 bytes are the code and the length, leaving 1444 for text. This bound also keeps the i16
  // length below exact.
  if (4 + text.size() > kMaxMessageBytes) return std::nullopt;
  ByteWriter out(4 + text.size());
  out.i16(reply_code::kInformation);
  out.i16(static_cast<std::int16_t>(text.size()));
  out.text(text);
  return out.take();
}

Message encode_population(std::uint64_t population, std::uint64_t total_points, std::uint64_t total_rank,
                          std::int16_t lap) {
  ByteWriter out;
  write_population(out, population, total_points, total_rank, lap);
  return out.take();
}

void write_population(ByteWriter& out, std::uint64_t population, std::uint64_t total_points, std::uint64_t total_rank,
                      std::int16_t lap) {
  out.i16(reply_code::kPopulation);
  out.u64(population);
  out.u32(wire_u32(total_points));
  out.u32(wire_u32(total_rank));
  out.i16(lap);
}

Message encode_player_ranking(const PlayerRankingHead& head, const std::vector<NamedRow>& rows) {
  // Code 2, type 2, two ranks of 4 and the row count 2.
  constexpr std::size_t head_size = 14;
  std::size_t used = head_size;
  std::size_t count = 0;
  for (const auto& row : rows) {
    const std::size_t row_size = 6 + row_name(row.name).size();
    // Stops at the first row that does not fit instead of trying shorter ones later, so the list
    // stays an unbroken run from the top. With 10-byte names a row takes 16 bytes, and 89 rows
    // fill 1438 of the 1448.
    if (used + row_size > kMaxMessageBytes || count == std::numeric_limits<std::int16_t>::max()) break;
    used += row_size;
    ++count;
  }
  ByteWriter out(used);
  out.i16(reply_code::kRanking);
  out.i16(head.type);
  out.u32(wire_u32(head.my_rank));
  out.u32(wire_u32(head.ranked_players));
  // The count stands before the rows on the wire, which is why the rows are measured in a pass of
  // their own.
  out.i16(static_cast<std::int16_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const auto name = row_name(rows[i].name);
    out.i16(static_cast<std::int16_t>(name.size()));
    out.text(name);
    out.u32(wire_u32(rows[i].points));
  }
  // Holds only while both passes cut names through row_name.
  assert(out.size() == used);
  return out.take();
}

Message encode_area_ranking(const AreaRankingHead& head, const std::vector<AreaRow>& rows) {
  constexpr std::size_t head_size = 10;
  constexpr std::size_t row_size = 6;
  // (1448 - 10) / 6 gives at most 239 rows, so the count fits its i16.
  const std::size_t count = std::min(rows.size(), (kMaxMessageBytes - head_size) / row_size);
  ByteWriter out(head_size + count * row_size);
  out.i16(head.code);
  out.i16(wire_i16(head.own_rank));
  out.u32(wire_u32(head.own_points));
  out.i16(static_cast<std::int16_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    out.i16(rows[i].number);
    out.u32(wire_u32(rows[i].points));
  }
  return out.take();
}

std::optional<Message> encode_chat(const ChatLineView& line) {
  // The 12 bytes of overhead are the code 2, three text lengths of 2 and the rank 4. A field added
  // below must be added to kChatOverhead too.
  const std::size_t size = kChatOverhead + line.name.size() + line.text.size() + line.stamp.size();
  if (size > kMaxMessageBytes) return std::nullopt;
  ByteWriter out(size);
  out.i16(reply_code::kSendChat);
  out.u16(static_cast<std::uint16_t>(line.name.size()));
  out.text(line.name);
  out.u32(wire_u32(line.rank));
  out.u16(static_cast<std::uint16_t>(line.text.size()));
  out.text(line.text);
  out.u16(static_cast<std::uint16_t>(line.stamp.size()));
  out.text(line.stamp);
  return out.take();
}

Message encode_login_num(std::uint64_t online) {
  ByteWriter out;
  write_login_num(out, online);
  return out.take();
}

void write_login_num(ByteWriter& out, std::uint64_t online) {
  out.i16(reply_code::kLoginNum);
  out.u32(wire_u32(online));
}

}  // namespace poromina::server
