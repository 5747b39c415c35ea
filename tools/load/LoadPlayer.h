#pragma once
// One simulated player on the shared io_context: connects at its time, logs
// in with a fresh guid, sets its areas, asks for the recent chat, then every
// period reports kills and asks for the population and the login count, as the
// game scene does; now and then a peripheral ranking or a chat line. Each
// answer is matched to the oldest open request of its kind (the server answers
// in order), and PINGs are answered.

#include <asio.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "linkwell/wire/Frame.h"
#include "tools/load/LoadStats.h"

namespace poromina::load {

using SteadyTime = std::chrono::steady_clock::time_point;

struct PlayerPlan {
  asio::ip::tcp::endpoint server;
  std::optional<asio::ip::address> source;  // the loopback address to connect from; any when absent
  std::string nickname;
  std::uint64_t seed = 0;
  SteadyTime origin{};  // the run's start, for the connect time
  SteadyTime connect_at{};
  SteadyTime measure_from{};  // latencies of requests sent from here on are kept
  SteadyTime stop_at{};
  std::chrono::microseconds period{3'000'000};
  std::chrono::microseconds ranking_every{60'000'000};
  std::chrono::microseconds chat_every{3'600'000'000LL};
  std::function<void()> done;  // called once when the player has finished
};

class LoadPlayer : public std::enable_shared_from_this<LoadPlayer> {
 public:
  LoadPlayer(asio::io_context& io, PlayerPlan plan, LoadStats& stats);
  void start();

 private:
  struct Open {
    SteadyTime sent{};
    bool in_window = false;
  };

  asio::awaitable<void> run(std::shared_ptr<LoadPlayer> self);
  asio::awaitable<void> connect_and_play(std::shared_ptr<LoadPlayer> self);
  asio::awaitable<void> read_loop(std::shared_ptr<LoadPlayer> self);
  asio::awaitable<void> write_loop(std::shared_ptr<LoadPlayer> self);
  asio::awaitable<bool> wait_until(SteadyTime when);
  asio::awaitable<void> play();
  asio::awaitable<void> leave();

  void one_period();
  void send_frame(linkwell::wire::Kind kind, std::span<const std::uint8_t> body);
  void send_request(RequestKind kind, std::span<const std::uint8_t> message);
  void send_plain(std::span<const std::uint8_t> message);
  void on_frame(const linkwell::wire::Frame& frame);
  void on_data(std::span<const std::uint8_t> message);
  void answered(RequestKind kind);
  void check_forward(std::span<const std::uint8_t> m);
  void time_arrival(std::span<const std::uint8_t> message);
  void lost();
  bool chance(std::chrono::microseconds every);
  std::string fresh_guid();
  std::size_t open_requests() const;

  asio::ip::tcp::socket socket_;
  asio::steady_timer timer_;
  asio::steady_timer wake_writer_;
  PlayerPlan plan_;
  LoadStats& stats_;
  std::mt19937_64 random_;
  linkwell::wire::FrameReader frames_;
  std::vector<std::uint8_t> outgoing_;
  std::array<std::deque<Open>, kKindCount> open_{};
  std::uint64_t chats_sent_ = 0;
  std::int16_t last_lap_ = 0;
  std::uint64_t last_population_ = 0;
  bool welcomed_ = false;
  bool refused_ = false;
  bool lost_ = false;
  bool leaving_ = false;
  bool reader_done_ = false;
};

}  // namespace poromina::load
