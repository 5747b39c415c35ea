/*
 * Checks the bytes of the server's answers and how each encoder keeps them within one message of
 * 1448 bytes. Rankings drop the rows that do not fit, numbers too wide for their field stop at its
 * largest value, and chat or information text that is too long yields no message. The last test
 * takes the byte writer by itself, with its little-endian order and its overflow flag.
 */
#include "server/ServerMessage.h"

#include <gtest/gtest.h>

#include "server/LittleEndian.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using test::hex;
using test::to_hex;

TEST(ServerMessage, PlayerRankingIsCutToFitOneMessage) {
  struct Case {
    std::size_t name_bytes;
    std::size_t rows_given;
    std::size_t rows_kept;
  };
  // 14 bytes of head, then 6 + name bytes per row.
  const Case cases[] = {
      {32, 100, (1448 - 14) / 38},
      {0, 300, (1448 - 14) / 6},
      {5, 3, 3},
      {1428, 2, 1},  // one row fills the message to the byte
  };
  for (const auto& c : cases) {
    const std::vector<NamedRow> rows(c.rows_given, NamedRow{std::string(c.name_bytes, 'n'), 7});
    const Message m = encode_player_ranking(PlayerRankingHead{1, 2, 3}, rows);
    EXPECT_LE(m.size(), kMaxMessageBytes);
    // The count in the head must be that of the rows kept, not given, or a reader would run past
    // the end. With 32-byte names 1434 / 38 gives 37 rows and 1420 bytes.
    EXPECT_EQ(ByteReader(m).i16(12), static_cast<std::int16_t>(c.rows_kept)) << c.name_bytes;
    EXPECT_EQ(m.size(), 14 + c.rows_kept * (6 + c.name_bytes)) << c.name_bytes;
  }
}

TEST(ServerMessage, AreaRankingKeepsAtMostWhatFits) {
  const std::vector<AreaRow> rows(300, AreaRow{1, 2});
  const Message m = encode_area_ranking(AreaRankingHead{reply_code::kCountryRanking, 1, 2}, rows);
  // The head is 10 bytes here: (1448 - 10) / 6 gives 239 whole rows, which leaves 4 bytes unused.
  EXPECT_EQ(ByteReader(m).i16(8), 239);
  EXPECT_EQ(m.size(), 10u + 239u * 6u);
}

TEST(ServerMessage, WideValuesSaturateInsteadOfWrapping) {
  // 2^40 fits its 64-bit field, while 2^33 is too wide for 32 bits and becomes ffffffff. Below,
  // 40000 passes the signed 16-bit limit and becomes 32767, written ff7f.
  const Message m = encode_population(1ull << 40, 1ull << 33, 5, 2);
  EXPECT_EQ(to_hex(m), to_hex(hex("6500 0000000000010000 ffffffff 05000000 0200")));
  const Message area = encode_area_ranking(AreaRankingHead{reply_code::kPrefectureRanking, 40000, 1}, {});
  EXPECT_EQ(to_hex(area), to_hex(hex("6700 ff7f 01000000 0000")));
}

TEST(ServerMessage, ChatAndInformationThatDoNotFitAreRefused) {
  // Empty chat takes 12 bytes: code 2, name length 2, rank 4, text length 2, stamp length 2. That
  // leaves 1448 - 12 = 1436 for text. Information has 4 bytes of head, hence 1444.
  EXPECT_TRUE(encode_chat(ChatLineView{"", 0, std::string(1436, 'x'), ""}));
  EXPECT_FALSE(encode_chat(ChatLineView{"", 0, std::string(1437, 'x'), ""}));
  const auto empty = encode_chat(ChatLineView{"", 0, "", ""});
  ASSERT_TRUE(empty);
  EXPECT_EQ(to_hex(*empty), to_hex(hex("6900 0000 00000000 0000 0000")));
  EXPECT_TRUE(encode_information(std::string(1444, 'i')));
  EXPECT_FALSE(encode_information(std::string(1445, 'i')));
}

}  // namespace
}  // namespace poromina::server

namespace poromina::server {
namespace {

// Numbers go least significant byte first, and the writer never grows past
// one message: a write that would not fit is dropped whole and flagged.
TEST(ByteWriter, WritesLittleEndianAndRefusesToPassOneMessage) {
  ByteWriter out;
  out.u8(0x01);
  out.i16(-2);
  out.u32(0x0A0B0C0D);
  out.u64(0x1122334455667788);
  out.text("ok");
  EXPECT_EQ(to_hex(out.take()), "01feff0d0c0b0a8877665544332211" "6f6b");
  EXPECT_FALSE(out.overflowed());

  ByteWriter full;
  full.text(std::string(ByteWriter::kCapacity - 1, 'x'));
  full.u16(7);  // two bytes into one left: dropped
  EXPECT_TRUE(full.overflowed());
  // A dropped write uses no space, so a smaller one can still land after it. The size alone would
  // not show the gap; the flag does.
  full.u8(9);
  EXPECT_EQ(full.size(), ByteWriter::kCapacity);
  EXPECT_EQ(full.take().back(), 9);
}

}  // namespace
}  // namespace poromina::server
