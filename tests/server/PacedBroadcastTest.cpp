#include "server/PacedBroadcast.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace poromina::server {
namespace {

struct Player {
  int id = 0;
  std::vector<std::string> lines;
};

struct Fixture {
  asio::io_context io;
  std::vector<std::string> events;  // deliveries and other work, in the order they ran
  std::vector<std::shared_ptr<Player>> players;
  PacedBroadcast<Player> broadcast{io.get_executor(), 2, 3, [this](Player& p, std::span<const std::uint8_t> m) {
                                     const std::string line(m.begin(), m.end());
                                     p.lines.push_back(line);
                                     events.push_back(line + ">" + std::to_string(p.id));
                                   }};

  explicit Fixture(int count) {
    for (int i = 0; i < count; ++i) players.push_back(std::make_shared<Player>(Player{i, {}}));
  }
  std::vector<std::weak_ptr<Player>> targets(std::vector<int> order) {
    std::vector<std::weak_ptr<Player>> out;
    for (const int i : order) out.push_back(players[static_cast<std::size_t>(i)]);
    return out;
  }
  void send(const std::string& line, std::vector<int> order) {
    broadcast.send(targets(std::move(order)), std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
  }
};

// Two lines reach every player in the order sent, even when the second one
// lists the players differently and some have gone meanwhile.
TEST(PacedBroadcast, EveryPlayerGetsTheLinesInTheOrderSent) {
  Fixture f(6);
  f.send("A", {0, 1, 2, 3, 4, 5});
  f.send("B", {5, 4, 3, 2, 1, 0});
  f.players[3].reset();
  f.io.run();
  for (const auto& p : f.players) {
    if (p) {
      EXPECT_EQ(p->lines, (std::vector<std::string>{"A", "B"})) << "player " << p->id;
    }
  }
  EXPECT_EQ(f.broadcast.waiting(), 0u);
}

// Work posted after a broadcast (an answer to another player) does not wait
// for the whole broadcast.
TEST(PacedBroadcast, OtherWorkRunsBetweenSlices) {
  Fixture f(8);
  f.send("A", {0, 1, 2, 3, 4, 5, 6, 7});
  asio::post(f.io, [&] { f.events.push_back("answer"); });
  f.io.run();
  const auto answer = std::find(f.events.begin(), f.events.end(), "answer");
  ASSERT_NE(answer, f.events.end());
  EXPECT_LE(answer - f.events.begin(), 2) << "the answer waited for more than one slice";
  EXPECT_EQ(f.events.size(), 9u);
}

// A flood is delivered at once rather than held, still in order.
TEST(PacedBroadcast, AFloodIsDeliveredAtOnceInOrder) {
  Fixture f(3);
  for (const char* line : {"1", "2", "3", "4"}) f.send(line, {0, 1, 2});
  EXPECT_EQ(f.broadcast.waiting(), 0u);  // the fourth line went past the three allowed to wait
  for (const auto& p : f.players) EXPECT_EQ(p->lines, (std::vector<std::string>{"1", "2", "3", "4"}));
  f.send("5", {2, 1, 0});
  f.io.run();
  for (const auto& p : f.players) EXPECT_EQ(p->lines.back(), "5");
}

TEST(PacedBroadcast, ADeliveryMayStartAnotherBroadcast) {
  Fixture f(3);
  bool started = false;
  PacedBroadcast<Player> chained{f.io.get_executor(), 1, 8, [&](Player& p, std::span<const std::uint8_t> m) {
                                   p.lines.emplace_back(m.begin(), m.end());
                                   if (!started) {
                                     started = true;
                                     const std::string second = "second";
                                     chained.send(f.targets({0, 1, 2}),
                                                  std::span(reinterpret_cast<const std::uint8_t*>(second.data()),
                                                            second.size()));
                                   }
                                 }};
  const std::string first = "first";
  chained.send(f.targets({0, 1, 2}), std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
  f.io.run();
  for (const auto& p : f.players) EXPECT_EQ(p->lines, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace poromina::server
