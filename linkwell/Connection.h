#pragma once
// One TCP connection of one slot, from resolving the host to the closed socket.
//
// Ownership: the connection lives in a shared_ptr. The slot keeps one to send
// commands; each of the coroutines (run, reader, writer, watchdog) keeps one
// for as long as it runs, so the object outlives the last of them. Everything
// below `private:` is touched on the network thread only; the public queue_*
// and request_stop calls may come from any thread and post their work there.

#include "linkwell/AsioHeaders.h"
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "linkwell/ConnectionEvents.h"
#include "linkwell/LinkwellTuning.h"
#include "linkwell/Outbox.h"
#include "linkwell/Target.h"

namespace linkwell {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `previous` is the slot's earlier connection: this one starts connecting
  // only once that one's socket is closed, so the client's codes stay in order
  // and the server sees the old BYE before the new HELLO.
  Connection(asio::io_context& io, ConnectionEvents& events, ConnectionTag tag, Target target,
             Timeouts timeouts, std::shared_ptr<Connection> previous);

  void launch();
  // Called from ConnectionEvents::on_tcp_up, under the library's lock, so no
  // NAME or PING the caller queues can go out before it.
  void queue_hello(const wire::Hello& hello);
  void queue_data(std::span<const std::uint8_t> message);
  void queue_ping();
  void queue_name(const std::string& nickname);
  // BYE 0 after what is queued, then close. Silent to the client: the library
  // decides whether a D_CONNECTED is owed.
  void request_stop();
  // The client has read enough of its messages: the reader may go on.
  void resume_reading();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { Waiting, Connecting, AwaitingWelcome, Authenticated, Rejected, Stopping };

  template <typename Member>
  void spawn(Member member);
  void post_to_self(void (Connection::*member)());

  asio::awaitable<void> run();
  asio::awaitable<void> read_loop();
  asio::awaitable<void> write_loop();
  asio::awaitable<void> watch_loop();
  asio::awaitable<void> wait_closed();
  // Nothing to write: pings when idle, else lends the socket to the outbox
  // and sleeps until woken or idle.
  asio::awaitable<void> wait_for_work();

  void begin_stop();
  // The client may have stopped before the posted begin_stop ran: what the
  // server says from then on is heard as by a stopping link, so a BYE or
  // close that overtakes the stop cannot cut off what was queued before it.
  void catch_up_on_stop();
  void wake_writer() { wake_timer_.cancel(); }
  void enter(Phase phase);
  void handle_frame(wire::Frame& frame);
  void handle_welcome(const wire::Frame& frame);
  void handle_data(wire::Frame& frame);
  void handle_ping(const wire::Frame& frame);
  void handle_pong(const wire::Frame& frame);
  void stamp_pings(const Outbox::Batch& batch);
  void append_ping();
  void check_outbox();
  void on_resume_reading();
  asio::awaitable<void> wait_until_resumed();

  Clock::time_point next_deadline() const;
  void on_deadline();
  // The link broke or the server left, or spoke nonsense: end by phase.
  // `problem` is logged; nullopt for an orderly end (EOF, BYE).
  void end_by_peer(std::optional<std::string> problem);
  void close(std::optional<std::int32_t> code);
  void stopping_side_done(bool& side);

  asio::io_context& io_;
  ConnectionEvents& events_;
  const ConnectionTag tag_;
  const Target target_;
  const Timeouts timeouts_;
  std::shared_ptr<Connection> previous_;

  Outbox outbox_;
  std::atomic<std::uint64_t> next_nonce_{1};

  asio::ip::tcp::resolver resolver_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer wake_timer_;      // the writer sleeps on it
  asio::steady_timer watchdog_timer_;  // deadlines of the current phase
  asio::steady_timer closed_signal_;   // never expires; cancelled once closed
  asio::steady_timer resume_signal_;   // the paused reader sleeps on it

  Phase phase_ = Phase::Waiting;
  std::atomic<bool> stop_asked_{false};  // set by request_stop on the caller's thread
  bool stop_requested_ = false;  // while Waiting: close as soon as the previous one has
  bool closed_ = false;
  // While Stopping: the close waits for both our last bytes and the server's end.
  bool writer_done_ = false;
  bool peer_done_ = false;
  Clock::time_point phase_since_{};
  Clock::time_point last_send_{};
  Clock::time_point last_frame_{};
  bool silence_reported_ = false;
  bool reading_paused_ = false;  // the client's inbox is full
  std::deque<std::pair<std::uint64_t, Clock::time_point>> pings_in_flight_;
};

}  // namespace linkwell
