// What a player's messages may ask for: area numbers from the client's
// tables, chat at the pace of the client's countdown, and kill credit shared
// by everyone behind one address.

#include <gtest/gtest.h>

#include "server/KillAllowance.h"
#include "server/RequestHandler.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using test::hex;
using Verdict = HandleResult::Verdict;
using TimePoint = std::chrono::steady_clock::time_point;

// Laps of a million kills keep the 1300 reported below from ending a lap, and 1000 kills per
// second leaves each player far more credit than the one-kill reports need.
WorldRules roomy_world() {
  WorldRules rules;
  rules.lap_population.assign(kLapCount, 1'000'000);
  rules.kills_per_second = 1000;
  return rules;
}

class RequestLimitsTest : public ::testing::Test {
 protected:
  PlayerId join(const std::string& name) { return world_.login("key-" + name, name); }
  // Turns the hex text into bytes and hands them straight to the handler, with no socket or frame
  // around them. The default Sender carries no address allowance, so only tests that pass their
  // own are held to one.
  HandleResult send(PlayerId player, const std::string& bytes, const Sender& sender = {}) {
    return handler_.handle(player, hex(bytes), sender);
  }

  // Members are built in the order they are declared: world_ takes clock_, and handler_ takes
  // world_ and settings_, so this order has to stay.
  test::FakeClock clock_;
  World world_{roomy_world(), clock_};
  HandlerSettings settings_{};
  RequestHandler handler_{world_, settings_};
};

TEST_F(RequestLimitsTest, OnlyAreaNumbersOfTheClientsTablesAreTaken) {
  struct Case {
    const char* name;
    const char* message;
    Verdict verdict;
  };
  // A message is a 16-bit code followed by signed 16-bit fields, low byte first: 2f00 is 47, ffff
  // is -1 and 0080 is -32768. A kill report (6800) holds count, prefecture and country.
  const Case cases[] = {
      {"prefecture 0 (not chosen)", "6500 0000", Verdict::Answered},
      {"prefecture 47", "6500 2f00", Verdict::Answered},
      {"prefecture 48 (outside Japan)", "6500 3000", Verdict::Answered},
      {"prefecture 49", "6500 3100", Verdict::Rejected},
      {"prefecture -1", "6500 ffff", Verdict::Rejected},
      {"prefecture 32767", "6500 ff7f", Verdict::Rejected},
      {"country 20", "6600 1400", Verdict::Answered},
      {"country 21", "6600 1500", Verdict::Rejected},
      {"country -32768", "6600 0080", Verdict::Rejected},
      {"kill report in prefecture 13, country 1", "6800 0100 0d00 0100", Verdict::Answered},
      {"kill report naming prefecture 100", "6800 0100 6400 0100", Verdict::Rejected},
      {"kill report naming country 300", "6800 0100 0d00 2c01", Verdict::Rejected},
  };
  const PlayerId p = join("p");
  clock_.advance(1s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(p, c.message).verdict, c.verdict);
  }
  // Nothing refused became a ranking row.
  for (const AreaKind kind : {AreaKind::Prefecture, AreaKind::Country}) {
    // Zero is a legal setting meaning no area, so it must not show up as a row either; hence the
    // lower bound of 1.
    for (const AreaRow& row : world_.area_ranking(p, kind).rows) {
      EXPECT_LE(row.number, kind == AreaKind::Prefecture ? 48 : 20);
      EXPECT_GE(row.number, 1);
    }
  }
  // Three reports of one kill each were sent. A bad area refuses the whole report, kills included,
  // so the total is 1 and not 3.
  EXPECT_EQ(world_.standing(p).total, 1u);  // only the good report counted
}

TEST_F(RequestLimitsTest, AreaBoundsFollowTheSettings) {
  HandlerSettings wider;
  wider.max_prefecture = 60;
  wider.max_country = 30;
  handler_.set_settings(wider);
  const PlayerId p = join("p");
  // 60 and, below, country 30 lie past the limits of 48 and 20 that the test above meets, so
  // accepting them shows that the new settings replaced the old.
  EXPECT_EQ(send(p, "6500 3c00").verdict, Verdict::Answered);  // 60
  EXPECT_EQ(send(p, "6500 3d00").verdict, Verdict::Rejected);  // 61
  EXPECT_EQ(send(p, "6600 1e00").verdict, Verdict::Answered);  // 30
}

TEST_F(RequestLimitsTest, ChatKeepsToTheCountdownsPacePerSender) {
  HandlerSettings paced;
  paced.chat_lines_per_minute = 20;  // one line per 3 s
  paced.chat_burst = 2;
  handler_.set_settings(paced);
  const PlayerId fast = join("fast");
  const PlayerId other = join("other");
  // The pace is measured by the time in Sender, not by clock_, so the steps can name their own
  // moments.
  const TimePoint t0{};
  const auto chat = [&](PlayerId who, std::chrono::milliseconds at) {
    return send(who, "6c00 0200 6869", Sender{t0 + at, nullptr}).verdict;
  };
  struct Step {
    PlayerId who;
    std::chrono::milliseconds at;
    Verdict verdict;
  };
  // The burst spends both lines. By 2900 ms about 0.97 of a line is earned, by 3100 ms about 1.03,
  // and after that one is spent 3200 ms finds about 0.07. The refusals in between cost nothing, or
  // the line at 3100 ms would fail.
  const Step steps[] = {
      {fast, 0ms, Verdict::Answered},    {fast, 10ms, Verdict::Answered},  // the burst
      {fast, 20ms, Verdict::Rejected},   {fast, 2900ms, Verdict::Rejected},
      {other, 2900ms, Verdict::Answered},  // another sender has a bucket of its own
      {fast, 3100ms, Verdict::Answered},  // 3 s earned one line
      {fast, 3200ms, Verdict::Rejected},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("at " + std::to_string(s.at.count()) + " ms");
    EXPECT_EQ(chat(s.who, s.at), s.verdict);
  }
  // Three lines from fast and one from other; refused lines leave no trace in the history.
  EXPECT_EQ(world_.recent_chat().size(), 4u);
}

TEST_F(RequestLimitsTest, PlayersBehindOneAddressShareItsKillCredit) {
  // Read before the clock moves, so that the address earns credit over the same 10 s as the
  // players.
  const TimePoint t0 = clock_.steady;
  // 100 per second for the address, starting with one report window (3 s).
  KillAllowance address(100, 60, t0);
  const PlayerId a = join("a");
  const PlayerId b = join("b");
  clock_.advance(10s);  // each player alone could report 3000 + 10000 now
  const Sender sender{t0 + 10s, &address};
  // 300 at start and 1000 earned in 10 s: 1300 for both together.
  EXPECT_EQ(send(a, "6800 e803 0d00 0100", sender).note, "");
  // The first report took 1000 of the 1300, so this one is cut to the 300 left. Those 300 still
  // count, as the total below shows.
  const HandleResult second = send(b, "6800 e803 0d00 0100", sender);
  EXPECT_EQ(second.note, "kill report of 1000 capped to 300");
  EXPECT_EQ(second.note_kind, "capped kill reports");
  EXPECT_EQ(world_.standing(a).total + world_.standing(b).total, 1300u);
}

}  // namespace
}  // namespace poromina::server
