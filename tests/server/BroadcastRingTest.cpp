#include "server/BroadcastRing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linkwell/wire/Frame.h"
#include "server/BroadcastWriter.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using Time = BroadcastRing::Time;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The DATA bodies in what a reader took, in order.
std::vector<std::string> bodies(const std::vector<std::uint8_t>& out) {
  linkwell::wire::FrameReader reader;
  reader.feed(out);
  std::vector<std::string> lines;
  linkwell::wire::Frame frame;
  while (reader.next(frame) == linkwell::wire::FrameReader::Status::Ready) lines.emplace_back(frame.body.begin(), frame.body.end());
  return lines;
}

struct Fixture {
  BroadcastRing ring;
  Time t0 = Time() + 1h;
  explicit Fixture(BroadcastRing::Limits limits = {}) : ring(limits) {}
  void say(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_TRUE(ring.add(bytes(lines[i]), t0 + std::chrono::seconds(ring.end())));
    }
  }
};

// Readers at different places take what they have not had, in the order
// said; one that joins now takes only what comes after.
TEST(BroadcastRing, EachReaderTakesTheLinesSinceItsPlace) {
  Fixture f;
  f.say({"a", "b"});
  const auto joined_late = f.ring.end();
  f.say({"c"});
  struct Case {
    BroadcastRing::Seq from;
    std::vector<std::string> lines;
  };
  for (const Case& c : {Case{0, {"a", "b", "c"}}, Case{1, {"b", "c"}}, Case{joined_late, {"c"}}, Case{3, {}}}) {
    SCOPED_TRACE(c.from);
    std::vector<std::uint8_t> out;
    const auto taken = f.ring.take_since(c.from, out, 1 << 20);
    EXPECT_EQ(bodies(out), c.lines);
    EXPECT_EQ(taken.next, 3u);
    EXPECT_EQ(taken.lines, c.lines.size());
    EXPECT_EQ(taken.lost, 0u);
    EXPECT_EQ(f.ring.bytes_since(c.from), out.size());
  }
  EXPECT_EQ(f.ring.oldest_since(1), f.t0 + 1s);
  EXPECT_FALSE(f.ring.oldest_since(3));
}

// Past its bounds the ring forgets the oldest lines: a reader that far
// behind loses them and still gets the rest.
TEST(BroadcastRing, AReaderFarBehindLosesTheOldestLines) {
  for (const BroadcastRing::Limits limits : {BroadcastRing::Limits{3, 1 << 20}, BroadcastRing::Limits{100, 3 * 7}}) {
    SCOPED_TRACE(limits.lines);
    Fixture f(limits);
    f.say({"1234", "1234", "1234", "1234", "1234"});  // 7 bytes a frame
    std::vector<std::uint8_t> out;
    const auto taken = f.ring.take_since(0, out, 1 << 20);
    EXPECT_EQ(taken.lost, 2u);
    EXPECT_EQ(taken.lines, 3u);
    EXPECT_EQ(taken.next, 5u);
    EXPECT_EQ(f.ring.oldest_since(0), f.t0 + 2s);
    EXPECT_EQ(f.ring.bytes_since(0), out.size());
  }
}

// Lines that do not fit the reader's room are left out, the first that does
// not fit and all after it, and the reader is still brought to the end.
TEST(BroadcastRing, LinesPastTheRoomAreLost) {
  Fixture f;
  f.say({"a", "b", "c"});  // 4 bytes a frame
  std::vector<std::uint8_t> out{0xEE};
  const auto taken = f.ring.take_since(0, out, 11);
  EXPECT_EQ(taken.lines, 2u);
  EXPECT_EQ(taken.lost, 1u);
  EXPECT_EQ(taken.next, 3u);
  EXPECT_EQ(out.front(), 0xEE);  // appended after what was there
  EXPECT_EQ(bodies({out.begin() + 1, out.end()}), (std::vector<std::string>{"a", "b"}));
}

// The batches handed to the chat writers are bounded like the ring, in
// lines and in bytes; the newest batch stays whatever its size.
TEST(BroadcastLines, KeepsTheNewestBatchesWithinItsBounds) {
  const auto batch = [](BroadcastLines::Seq first, std::size_t lines, std::size_t bytes_each) {
    auto b = std::make_shared<BroadcastBatch>();
    b->first = first;
    for (std::size_t i = 0; i < lines; ++i) {
      b->lines.frames.resize(b->lines.frames.size() + bytes_each, 0x61);
      b->lines.line_ends.push_back(b->lines.frames.size());
    }
    return b;
  };
  struct Case {
    BroadcastRingLimits limits;
    std::vector<std::size_t> kept_firsts;  // after batches of 2 lines of 10 bytes at 0, 2, 4, 6, then 5 lines of 100
  };
  for (const Case& c : {Case{{5, 1 << 20}, {8}}, Case{{6, 1 << 20}, {8}}, Case{{7, 1 << 20}, {6, 8}},
                        Case{{100, 545}, {4, 6, 8}}, Case{{100, 10}, {8}}}) {
    SCOPED_TRACE(std::to_string(c.limits.lines) + " lines, " + std::to_string(c.limits.bytes) + " bytes");
    BroadcastLines lines(c.limits);
    for (BroadcastLines::Seq first = 0; first < 8; first += 2) lines.add(batch(first, 2, 10));
    lines.add(batch(8, 5, 100));
    EXPECT_EQ(lines.end(), 13u);
    std::vector<std::shared_ptr<const BroadcastBatch>> kept;
    lines.copy(kept);
    std::vector<std::size_t> firsts;
    for (const auto& b : kept) firsts.push_back(b->first);
    EXPECT_EQ(firsts, c.kept_firsts);
  }
}

TEST(BroadcastRing, RefusesWhatIsNoMessage) {
  BroadcastRing ring;
  EXPECT_FALSE(ring.add({}, Time()));
  EXPECT_FALSE(ring.add(std::vector<std::uint8_t>(linkwell::wire::kMaxMessage + 1, 1), Time()));
  EXPECT_EQ(ring.end(), 0u);
}

}  // namespace
}  // namespace poromina::server
