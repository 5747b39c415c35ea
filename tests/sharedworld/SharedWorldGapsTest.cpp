// One world on two processes, where a single process would not show the
// fault: a Redis that hangs under load, a player moving between servers,
// an address's bounds, and a Redis that asks for a password.

#include <atomic>
#include <csignal>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/sharedworld/SharedWorldFixture.h"

namespace poromina::sharedworld {
namespace {

// The first lap is short, so that it ends while Redis hangs.
class SharedWorldOutageTest : public SharedWorldFixture {
 protected:
  std::string settings() const override {
    return "[world]\npopulation = [6000, 200000, 200000, 200000, 200000, 200000, 200000, 200000, 200000]\n"
           "kills_per_second = 10000\nkills_per_second_per_address = 10000000\n"
           "[storage]\nflush_interval_ms = 100\n"
           "[status]\npublic_host = \"127.0.0.1\"\n";
  }
};

// A shown world may only move forward: a higher lap, or a lower population
// within the same lap.
std::string first_step_back(const std::vector<Standing>& seen) {
  for (std::size_t i = 1; i < seen.size(); ++i) {
    const Standing& a = seen[i - 1];
    const Standing& b = seen[i];
    if (b.lap < a.lap || (b.lap == a.lap && b.population > a.population)) {
      std::ostringstream out;
      out << "answer " << i << ": lap " << a.lap << " population " << a.population << " -> lap " << b.lap
          << " population " << b.population;
      return out.str();
    }
  }
  return {};
}

TEST_F(SharedWorldOutageTest, NoAnswerGoesBackWhenRedisHangsUnderLoadAndReturns) {
  std::vector<std::unique_ptr<TestClient>> reporters;
  for (int i = 0; i < 4; ++i) reporters.push_back(join(i % 2, 10 + i));
  auto watch_a = join(0, 1);
  auto watch_b = join(1, 2);
  std::this_thread::sleep_for(300ms);  // both have a view
  std::vector<Standing> seen_a, seen_b;
  int reports = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto phase = [&](std::chrono::milliseconds until) {
    while (std::chrono::steady_clock::now() - start < until) {
      for (auto& r : reporters) report(*r, 50);
      reports += static_cast<int>(reporters.size());
      seen_a.push_back(standing(*watch_a));
      seen_b.push_back(standing(*watch_b));
      std::this_thread::sleep_for(40ms);
    }
  };
  phase(500ms);
  const std::size_t before = seen_a.size();
  redis_->freeze();  // longer than the store's 2 s timeout: the writes fail and pile up
  phase(3500ms);
  const std::size_t during = seen_a.size();
  redis_->thaw();
  phase(6500ms);
  for (const auto* seen : {&seen_a, &seen_b}) {
    SCOPED_TRACE(seen == &seen_a ? "server a" : "server b");
    EXPECT_EQ(first_step_back(*seen), "");
  }
  // Every kill counted once: lap 1's 6000 and the rest from lap 2.
  const std::uint64_t kills = static_cast<std::uint64_t>(reports) * 50;
  ASSERT_GT(kills, 6000u);
  EXPECT_TRUE(eventually([&] {
    const Standing a = standing(*watch_a);
    const Standing b = standing(*watch_b);
    return a.lap == 2 && b.lap == 2 && a.population == 206000 - kills && b.population == a.population;
  })) << "expected lap 2 population " << 206000 - kills << ", a sees " << standing(*watch_a).population;
  const auto show = [](const Standing& s) { return std::to_string(s.lap) + "/" + std::to_string(s.population); };
  std::cout << "answers (lap/population) on a: before " << show(seen_a[before - 1]) << ", during "
            << show(seen_a[(before + during) / 2]) << " .. " << show(seen_a[during - 1]) << ", after "
            << show(seen_a[during]) << " .. " << show(seen_a.back()) << "\n";
}

class SharedWorldMoveTest : public SharedWorldFixture {};

// The rows after a ranking answer's head: their count first.
std::size_t ranking_rows(const std::vector<std::uint8_t>& m) { return m.size() > 12 ? m[12] : 0; }

TEST_F(SharedWorldMoveTest, APlayerMovingToTheOtherServerKeepsTotalAndRankFromTheFirstAnswer) {
  auto leader = join(0, 2);
  auto watcher = join(1, 3);
  report(*leader, 100);
  {
    auto mover = join(0, 1);
    report(*mover, 40);
    ASSERT_TRUE(eventually([&] { return standing(*watcher).population == 860; })) << "the kills reach Redis";
  }
  auto moved = join(1, 1);  // the same guid, now on b
  const Standing first = standing(*moved);
  EXPECT_EQ(first.total, 40u);
  EXPECT_EQ(first.rank, 2u);
  EXPECT_EQ(first.population, 860u);
  // Rankings from the shared world at once: the leader on a is listed on b,
  // in all time (the watcher too) and today (with kills only).
  EXPECT_EQ(ranking_rows(ranking(*moved, 1)), 3u);
  EXPECT_EQ(ranking_rows(ranking(*moved, 0)), 2u);
}

// At most three new players from one address, on whichever server.
class SharedWorldBoundsTest : public SharedWorldFixture {
 protected:
  std::string settings() const override {
    return "[game]\nnew_players_per_address_per_minute = 0\nnew_players_per_address_burst = 3\n" +
           SharedWorldFixture::settings();
  }
};

TEST_F(SharedWorldBoundsTest, AnAddresssNewPlayerBoundHoldsAcrossBothServers) {
  auto first = join(0, 1);
  auto second = join(0, 2);
  std::this_thread::sleep_for(500ms);  // a's spending is summed in Redis and b has read it
  auto third = join(1, 3);
  std::this_thread::sleep_for(500ms);
  TestClient fourth(servers_[1].port);
  EXPECT_FALSE(fourth.join(guid(4), "p4")) << "b let a fourth new player in";
  TestClient fifth(servers_[0].port);
  EXPECT_FALSE(fifth.join(guid(5), "p5")) << "a let a fifth new player in";
  // A known player is no new player.
  first.reset();
  std::this_thread::sleep_for(200ms);
  auto back = join(1, 1);
}

// Players behind one address chat at two players' pace together (a line a
// minute each, bursts of one), whichever server they are on.
class SharedWorldChatPaceTest : public SharedWorldFixture {
 protected:
  std::string settings() const override {
    return "[game]\nchat_lines_per_minute = 1\nchat_burst = 1\nchat_players_per_address = 2\n" +
           SharedWorldFixture::settings();
  }
};

TEST_F(SharedWorldChatPaceTest, AnAddresssChatPaceHoldsAcrossBothServers) {
  std::vector<std::unique_ptr<TestClient>> players;
  for (int i = 0; i < 3; ++i) players.push_back(join(i % 2, 1 + i));
  auto listener = join(1, 9);
  std::this_thread::sleep_for(300ms);  // the chat feed is subscribed
  players[0]->data(hex("6c00 0200 6869"));  // a: "hi", spends a's address allowance
  std::this_thread::sleep_for(500ms);       // summed in Redis, read by b
  players[1]->data(hex("6c00 0200 6869"));  // b: the address's last line
  std::this_thread::sleep_for(500ms);       // and a hears of it
  players[2]->data(hex("6c00 0200 6869"));  // a: one too many
  std::size_t heard = 0;
  while (listener->next_data(105, 1500ms)) ++heard;
  EXPECT_EQ(heard, 2u);
}

// Redis asks for a password: it is read from a file the settings name, and
// never written to the log; an address that holds one is a bad setting.
class SharedWorldPasswordTest : public SharedWorldFixture {
 protected:
  static constexpr const char* kPassword = "pw-4f1c9e-never-logged";
  std::string redis_password() const override { return kPassword; }
  std::string settings() const override {
    std::ofstream(dir_.path() / "redis.password") << kPassword << "\n";
    std::string s = SharedWorldFixture::settings();
    const std::string storage = "[storage]\n";
    return s.insert(s.find(storage) + storage.size(), "redis_password_file = \"redis.password\"\n");
  }
};

TEST_F(SharedWorldPasswordTest, ThePasswordIsRequiredReadFromItsFileAndNeverLogged) {
  auto a = join(0, 1);
  auto b = join(1, 2);
  report(*a, 30);
  EXPECT_TRUE(eventually([&] { return standing(*b).population == 970; }));
  for (const auto& s : servers_) EXPECT_EQ(s.process->log().find(kPassword), std::string::npos);

  // Without the password file: Redis refuses it, and the start fails.
  const auto plain = dir_.path() / "plain.toml";
  std::ofstream(plain) << SharedWorldFixture::settings();
  // With the password in the address: a bad setting, and not repeated.
  const std::string with_password = "redis://:" + std::string(kPassword) + "@127.0.0.1:" + std::to_string(redis_->port());
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : {Case{{"--config", plain.string(), "--store", redis_->url()}, 1},
                        Case{{"--config", plain.string(), "--store", with_password}, 2}}) {
    SCOPED_TRACE(c.args.back());
    const auto folder = dir_.path() / ("refused" + std::to_string(c.status));
    std::filesystem::create_directories(folder);
    std::vector<std::string> argv{POROMINA_SERVER_EXE, "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0",
                                  "--data-dir", (folder / "data").string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string error;
    auto child = e2e::ChildProcess::spawn(argv, folder / "out", folder / "err", &error);
    ASSERT_TRUE(child) << error;
    EXPECT_EQ(child->wait_for(20s), c.status);
    const std::string said = e2e::read_file(folder / "err") + e2e::read_file(folder / "out");
    EXPECT_EQ(said.find(kPassword), std::string::npos) << said;
    EXPECT_FALSE(said.empty());
  }
}

}  // namespace
}  // namespace poromina::sharedworld
