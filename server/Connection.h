#pragma once
// One client's connection, on TCP or a WebSocket (its LinkTransport carries
// the frames; the link's rules are all kept here). Three coroutines share
// it, each holding a shared_ptr, so the connection lives exactly as long as
// one of them runs:
//  - the reader runs the transport's handshakes, then turns what arrives
//    into frames and acts on them,
//  - the writer finishes what the socket did not take at once,
//  - the watchdog enforces the HELLO, idle and closing deadlines (the HELLO
//    one covers the handshakes too).
// Answers are written straight from the outbox with one non-blocking send:
// all answers to what one read brought in go out together, and the writer
// is only woken when the socket is full (over TLS the writer sends them all).
// Everything runs on the game server's single-threaded io_context except
// chat rounds, which a broadcast writer thread appends with one send of its
// own (into the outbox alone over TLS): the outbox and the socket's write
// side are shared with it under `write_mutex_`. The host (the game server)
// holds only weak_ptrs.

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linkwell/wire/Frame.h"
#include "server/BroadcastWriter.h"
#include "server/ByeReason.h"
#include "server/ConnectionLogSummary.h"
#include "server/HelloCheck.h"
#include "server/LinkTransport.h"
#include "server/Logger.h"
#include "server/ServerConfig.h"
#include "server/World.h"

namespace poromina::server {

class Connection;

// What a connection asks of the server it belongs to.
class ConnectionHost {
 public:
  virtual ~ConnectionHost() = default;
  // A well-formed HELLO. On Accept the host has registered the player.
  virtual HelloDecision admit(Connection& connection, const linkwell::wire::Hello& hello) = 0;
  // One application message after the WELCOME.
  virtual void deliver(Connection& connection, std::span<const std::uint8_t> message) = 0;
  virtual void rename(Connection& connection, const std::string& nickname) = 0;
  // Called once, when the connection starts closing.
  virtual void closed(Connection& connection) = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::unique_ptr<LinkTransport> transport, ConnectionHost& host, const LinkRules& rules, Logger& log,
             std::uint64_t id);

  void start();

  // An answer: written at once, or with the other answers to the same read.
  void send_data(std::span<const std::uint8_t> message);
  // Writes what is queued, if the writer is not already at it.
  void flush();

  // On a broadcast writer's thread: the round goes after what is queued, or
  // is skipped for a peer that is behind on reading.
  void write_broadcast(const BroadcastRound& round);
  // The connection's place in its broadcast writer's roster; the writer's thread only.
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  std::size_t roster_slot() const { return roster_slot_; }
  void set_roster_slot(std::size_t slot) { roster_slot_ = slot; }
  // The host's answer to a HELLO it took Later.
  void complete_hello(const HelloDecision& decision);
  // Drops a message and counts it; too many close the connection.
  void reject(std::string_view why);
  // Sends BYE (if given) after what is queued, then closes.
  void close(std::string_view why, std::optional<ByeReason> bye);
  // Closes at once, giving the descriptor back now.
  void drop(std::string_view why);
  void log(std::string_view line);
  // A line that may repeat often: `kind` groups the repeats into one count.
  void log_repeated(std::string_view kind, std::string_view line);

  std::uint64_t id() const { return id_; }
  // The peer's address as AddressLimits counts it.
  const std::string& address_key() const { return address_key_; }
  bool awaiting_hello() const { return state_ == State::AwaitingHello; }
  // Until it is let in as a player a connection writes no lines of its own
  // (the host counts those that never say HELLO, and those whose HELLO is
  // refused, per address), unless told to from the start.
  void log_in_full() { in_full_ = true; }
  bool said_hello() const { return said_hello_; }
  const std::string& close_reason() const { return close_reason_; }
  bool is_open() const { return socket_.is_open(); }
  const LinkTransport& transport() const { return *transport_; }
  // Bytes waiting for the writer, the batch being written included.
  std::size_t queued_bytes() const;
  bool is_player() const { return player_.has_value(); }
  PlayerId player() const;
  const std::string& player_key() const { return key_; }
  void set_player(PlayerId player, std::string key, std::string label);
  std::size_t rejected_count() const { return rejected_; }

 private:
  enum class State { AwaitingHello, Playing, Closing };
  using Clock = std::chrono::steady_clock;

  asio::awaitable<void> read_loop(std::shared_ptr<Connection> self);
  asio::awaitable<void> write_loop(std::shared_ptr<Connection> self);
  asio::awaitable<void> watch_loop(std::shared_ptr<Connection> self);

  void on_frame(const linkwell::wire::Frame& frame);
  void on_frame_while_draining(const linkwell::wire::Frame& frame);
  void on_hello(std::span<const std::uint8_t> body);
  void on_data(std::span<const std::uint8_t> body);
  void on_name(std::span<const std::uint8_t> body);
  void on_ping(std::span<const std::uint8_t> body);
  void take_bytes(std::span<const std::uint8_t> bytes);
  void take_end(const LinkTransport::Received& received);
  void queue_wire(std::span<const std::uint8_t> bytes);
  void write_round(std::span<const std::uint8_t> frames, std::span<const std::size_t> line_ends);
  void wake_writer_soon();
  void note_skipped_broadcast(std::size_t lines, std::size_t queued);
  void send_frame(linkwell::wire::Kind kind, std::span<const std::uint8_t> body);
  void enqueue(linkwell::wire::Kind kind, std::span<const std::uint8_t> body);
  bool writer_stalled() const;
  Clock::time_point deadline() const;
  void on_deadline();
  void finish();

  std::unique_ptr<LinkTransport> transport_;
  asio::ip::tcp::socket& socket_;   // the transport's
  asio::any_io_executor executor_;  // the game thread's
  int native_socket_ = -1;          // for the broadcast writer, which must not touch socket_; -1: none
  ConnectionHost& host_;
  LinkRules rules_;
  Logger& log_;
  std::uint64_t id_ = 0;
  std::string address_key_;
  std::string peer_;
  std::string label_;  // "conn N" plus the player once known
  ConnectionLogSummary repeated_;

  State state_ = State::AwaitingHello;
  linkwell::wire::FrameReader frames_;
  // Frames back to back, so what is queued costs what it counts. Changed
  // under write_mutex_ (read by the broadcast writer too).
  mutable std::mutex write_mutex_;
  std::vector<std::uint8_t> outbox_;
  std::vector<std::uint8_t> in_flight_;  // the writer's current batch
  bool write_open_ = true;               // false once BYE is queued or the socket closed
  Clock::time_point write_started_{};  // of the batch in flight
  std::size_t pings_before_hello_ = 0;
  std::int32_t hello_version_ = 0;
  bool hello_waiting_ = false;  // the host is looking the player up
  asio::steady_timer wake_writer_;
  asio::steady_timer deadline_timer_;
  Clock::time_point opened_at_ = Clock::now();
  Clock::time_point last_heard_ = Clock::now();
  Clock::time_point closing_since_{};
  std::size_t rejected_ = 0;
  bool said_hello_ = false;
  bool in_full_ = false;
  std::string close_reason_;
  bool host_told_ = false;
  bool drain_input_ = false;  // closing for a server stop: the player's messages still count
  // Closing for a protocol error or too many rejected messages: nothing more
  // is read, so a peer that keeps sending is held back by its own socket's
  // window, not read and dropped.
  bool reading_stopped_ = false;
  bool reading_batch_ = false;  // answers wait for the end of what one read brought in

  std::optional<PlayerId> player_;
  std::string key_;

  std::size_t roster_slot_ = kNoSlot;
};

}  // namespace poromina::server
