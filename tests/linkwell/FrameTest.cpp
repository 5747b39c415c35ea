// The frame codec shared by the link and the server.

#include <gtest/gtest.h>

#include "linkwell/wire/Frame.h"

namespace linkwell::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Status = FrameReader::Status;

// The length goes low byte first and counts the kind and the body, not its own two bytes. The
// largest, 1513 = 0x05E9, becomes E9 05.
Bytes header(std::size_t len, std::uint8_t kind) {
  return {static_cast<std::uint8_t>(len & 0xFF), static_cast<std::uint8_t>(len >> 8), kind};
}

// Needs len of at least 1, since the three header bytes are copied over the start of 2 + len
// bytes. What follows them is filler.
Bytes frame_bytes(std::size_t len, std::uint8_t kind) {
  Bytes bytes(2 + len, 0xAB);
  const Bytes head = header(len, kind);
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}

struct ReadCase {
  const char* name;
  Bytes stream;
  Status status;               // of the first next() once all bytes are in
  std::size_t body_size = 0;   // when Ready
};

// Each stream is fed once whole and once byte by byte, and both ways must end in the same status.
// The rows with a bad length hold just the two length bytes, so the reader must refuse on those
// without waiting for a kind.
TEST(FrameReader, LengthBoundariesAllAtOnceAndByteByByte) {
  const ReadCase cases[] = {
      {"len 0", {0x00, 0x00}, Status::Error},
      {"len 1: kind only", frame_bytes(1, 0x05), Status::Ready, 0},
      {"len 1513: largest", frame_bytes(kMaxFrameLen, 0x05), Status::Ready, kMaxFrameLen - 1},
      {"len 1514: too large", {0xEA, 0x05}, Status::Error},
      {"len 65535", {0xFF, 0xFF}, Status::Error},
      {"one byte of header", {0x05}, Status::NeedMore},
      {"header without kind", {0x03, 0x00}, Status::NeedMore},
      {"body cut short", Bytes{0x03, 0x00, 0x05, 0x01}, Status::NeedMore},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader whole;
    whole.feed(c.stream);
    Frame frame;
    ASSERT_EQ(whole.next(frame), c.status);
    if (c.status == Status::Ready) {
      // The kind is the third byte, right after the length.
      EXPECT_EQ(frame.kind, c.stream[2]);
      EXPECT_EQ(frame.body.size(), c.body_size);
      EXPECT_EQ(whole.buffered(), 0u);
    }

    // Fed a byte at a time, nothing is decided before the bytes that decide it.
    FrameReader pieces;
    Status last = Status::NeedMore;
    for (std::size_t i = 0; i < c.stream.size(); ++i) {
      pieces.feed(std::span(&c.stream[i], 1));
      last = pieces.next(frame);
      if (i + 1 < c.stream.size()) {
        ASSERT_EQ(last, Status::NeedMore) << "after byte " << i;
      }
    }
    EXPECT_EQ(last, c.status);
  }
}

// A well-formed frame after the bad length must not revive the reader, because after a broken
// length nothing shows where the next frame begins.
TEST(FrameReader, ErrorIsFinal) {
  FrameReader reader;
  reader.feed(Bytes{0x00, 0x00});
  Frame frame;
  ASSERT_EQ(reader.next(frame), Status::Error);
  reader.feed(frame_bytes(2, 0x05));
  EXPECT_EQ(reader.next(frame), Status::Error);
}

TEST(FrameReader, LongStreamInUnevenPiecesKeepsEveryFrame) {
  // Enough traffic to go through the buffer's compaction many times.
  Bytes stream;
  constexpr int kFrames = 3000;
  for (int i = 0; i < kFrames; ++i) {
    // Size and filler both follow from the index, so the reading side can work out what frame
    // number `seen` must hold. Frame 701 (index 700) is empty again, like the first.
    const Bytes body(static_cast<std::size_t>(i % 700), static_cast<std::uint8_t>(i));
    ASSERT_TRUE(append_frame(stream, Kind::Data, body));
  }
  FrameReader reader;
  Frame frame;
  int seen = 0;
  // The pieces measure 1, 14, 27 and so on, then wrap and stay between 13 and 989 bytes, so they
  // keep cutting frames at different places. The last piece is trimmed to what is left.
  for (std::size_t at = 0, step = 1; at < stream.size(); at += step, step = step % 977 + 13) {
    reader.feed(std::span(stream).subspan(at, std::min(step, stream.size() - at)));
    // One piece can complete several small frames, so the reader is emptied before the next feed.
    while (reader.next(frame) == Status::Ready) {
      ASSERT_EQ(frame.body.size(), static_cast<std::size_t>(seen % 700));
      if (!frame.body.empty()) {
        ASSERT_EQ(frame.body.front(), static_cast<std::uint8_t>(seen));
      }
      ++seen;
    }
  }
  EXPECT_EQ(seen, kFrames);
  EXPECT_EQ(reader.buffered(), 0u);
}

TEST(AppendFrame, LargestBodyFitsOneMoreDoesNot) {
  // The byte already there shows that frames are appended. The size becomes 1 + 2 + 1513 = 1516.
  Bytes out{0x42};
  EXPECT_TRUE(append_frame(out, Kind::Data, Bytes(kMaxFrameLen - 1, 1)));
  EXPECT_EQ(out.size(), 1 + 2 + kMaxFrameLen);
  EXPECT_EQ(out[1] | (out[2] << 8), static_cast<int>(kMaxFrameLen));
  const Bytes before = out;
  EXPECT_FALSE(append_frame(out, Kind::Data, Bytes(kMaxFrameLen, 1)));
  // A refused body must leave no half-written header behind.
  EXPECT_EQ(out, before);
}

TEST(Hello, RoundTripsAndRejectsEveryTruncation) {
  const Hello hello{-7, "guid-1234", "Mina \xE3\x81\xBF"};
  const Bytes body = encode_hello(hello);
  const std::optional<Hello> back = decode_hello(body);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, -7);
  EXPECT_EQ(back->guid, hello.guid);
  EXPECT_EQ(back->nickname, hello.nickname);
  // Every shorter prefix must be refused, wherever the cut falls: in the version, in the guid or
  // in the nickname.
  for (std::size_t cut = 0; cut < body.size(); ++cut) {
    EXPECT_FALSE(decode_hello(std::span(body).first(cut))) << "cut at " << cut;
  }
}

// The guid is cut from 300 to 255 bytes and the nickname to what still fits. An even nickname size
// means whole two-byte letters, and the last check shows that the cut took only the end.
TEST(Hello, LongestIdentityStillFitsOneFrame) {
  std::string nickname;
  while (nickname.size() < 2000) nickname += "\xC3\xA9";  // two-byte letters
  const Hello hello{1, std::string(300, 'g'), nickname};
  const Bytes body = encode_hello(hello);
  Bytes frame;
  EXPECT_TRUE(append_frame(frame, Kind::Hello, body));
  const std::optional<Hello> back = decode_hello(body);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->guid.size(), 255u);
  EXPECT_EQ(back->nickname.size() % 2, 0u) << "a letter was cut in half";
  EXPECT_EQ(back->nickname, nickname.substr(0, back->nickname.size()));
}

TEST(Name, RoundTripsAndCutsOnLetters) {
  EXPECT_EQ(decode_name(encode_name("Neko")), "Neko");
  EXPECT_EQ(decode_name(encode_name("")), "");
  // Announces five bytes but brings one; the next line ends within the length itself.
  EXPECT_FALSE(decode_name(Bytes{0x05, 0x00, 'a'}));
  EXPECT_FALSE(decode_name(Bytes{0x05}));

  // One byte of room is left for a letter of three, so the whole letter has to go.
  std::string long_name(kMaxMessage - 1, 'a');
  long_name += "\xE3\x81\xBF";  // three bytes across the limit
  const std::optional<std::string> cut = decode_name(encode_name(long_name));
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, std::string(kMaxMessage - 1, 'a'));
}

TEST(U64, LittleEndianAndShortBodies) {
  const Bytes body = encode_u64(0x0102030405060708ULL);
  EXPECT_EQ(body, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(decode_u64(body), 0x0102030405060708ULL);
  EXPECT_FALSE(decode_u64(std::span(body).first(7)));
}

}  // namespace
}  // namespace linkwell::wire
