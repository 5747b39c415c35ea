#pragma once
// The link's slots on browser WebSockets: the same calls, codes, frames,
// heartbeat, timeouts and bounds as the native link (see linkwell/PROTOCOL.md),
// one link frame per binary WebSocket message. Single-threaded: the client's
// calls and the socket's events (on_*) come from the browser's one thread,
// and tick() runs the deadlines and the idle PING.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "linkwell/Inbox.h"
#include "linkwell/InfoQueue.h"
#include "linkwell/LinkBounds.h"
#include "linkwell/LinkwellTuning.h"
#include "linkwell/Outbox.h"
#include "linkwell/SmoothedRtt.h"
#include "linkwell/web/WebSocketPort.h"
#include "linkwell/wire/Frame.h"
#include "serverlink/native_link/linkwell.h"

namespace linkwell::web {

class WebLink {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::size_t kInboxLimit = linkwell::kInboxLimit;
  // A WebSocket cannot be told to stop reading: past the inbox bound frames
  // wait here in order, and a server that fills this too is cut off.
  static constexpr std::size_t kHeldLimit = 4096;
  // Bytes the browser may hold unsent before the link counts as dead: what
  // the TCP link lets pile up in all.
  static constexpr std::size_t kUnsentLimit = Outbox::kLimitBytes;

  WebLink(WebSocketPort& port, Timeouts timeouts, Now now = Clock::now);
  WebLink(const WebLink&) = delete;
  WebLink& operator=(const WebLink&) = delete;

  // The WebSocket URL every slot connects to ("ws://host:port/link"); the
  // host and port the client passes are those of the TCP server, which a
  // browser cannot reach.
  void set_url(std::string url);
  const std::string& url() const { return url_; }
  // The page is still looking the address up: a start meanwhile waits for
  // it (within the connect timeout) instead of failing.
  void expect_url() { url_pending_ = true; }
  // The lookup found nothing: starts that wait for it end in CANNOT_CONNECT.
  void url_not_found(const std::string& why);
  void set_timeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }

  bool init(std::int32_t slot, const char* guid, const char* name, std::int32_t version);
  void close(std::int32_t slot);
  void set_name(std::int32_t slot, const char* name);
  bool start(std::int32_t slot);
  void stop(std::int32_t slot);
  bool resume(std::int32_t slot);
  void pause(std::int32_t slot);
  std::int32_t recv(std::int32_t slot, std::uint8_t* buffer, std::int32_t capacity);
  std::int32_t info(std::int32_t slot);
  std::int32_t send(std::int32_t slot, const std::uint8_t* buffer, std::int32_t length);
  bool forced_heartbeat(std::int32_t slot);
  std::int64_t rtt_ms(std::int32_t slot);
  std::uint64_t dropped_messages(std::int32_t slot);
  int server_bye(std::int32_t slot);

  // Deadlines and idle PINGs; the C interface calls it on every poll and on
  // a timer of its own.
  void tick();

  // The socket's events.
  void on_open(int socket);
  void on_message(int socket, std::span<const std::uint8_t> bytes, bool binary);
  void on_closed(int socket);

 private:
  enum class LinkState { Idle, Connecting, AwaitingWelcome, Authenticated };
  enum class Phase { Waiting, Connecting, AwaitingWelcome, Authenticated, Rejected, Stopping, Closed };

  struct Connection {
    std::uint64_t id = 0;
    int socket = 0;
    Phase phase = Phase::Waiting;
    bool stop_requested = false;  // while Waiting: close as soon as it is its turn
    Clock::time_point phase_since{};
    Clock::time_point last_send{};
    Clock::time_point last_frame{};
    bool silence_reported = false;
    std::uint64_t next_nonce = 1;
    std::deque<std::pair<std::uint64_t, Clock::time_point>> pings_in_flight;
    std::deque<wire::Frame> held;  // read while the client's inbox was full
  };

  struct Slot {
    bool initialised = false;
    std::string guid;
    std::string nickname;
    std::int32_t version = 0;
    LinkState state = LinkState::Idle;
    // Oldest first: a new connection opens once the ones before it closed,
    // so the client's codes stay in order.
    std::deque<Connection> connections;
    std::uint64_t live_id = 0;           // connection whose events reach the client
    std::uint64_t owes_d_connected = 0;  // stopped connection whose close ends in D_CONNECTED
    bool resume_wanted = false;
    bool name_after_welcome = false;
    InfoQueue info;
    Inbox inbox;
    std::size_t arrived_since_poll = 0;
    bool reading_paused = false;
    SmoothedRtt rtt;
    int server_bye = -1;  // the reason of the BYE that ended the last connection
  };

  Slot* find(std::int32_t slot);
  Slot* find_initialised(std::int32_t slot);
  Connection* live(Slot& slot);
  std::pair<std::int32_t, Connection*> by_socket(int socket);
  bool start_slot(std::int32_t index, Slot& slot);
  bool stop_slot(std::int32_t index, Slot& slot, bool owe_d_connected);
  void resume_if_room(std::int32_t index, Slot& slot);
  bool inbox_full(const Slot& slot) const;
  // Drops closed connections and opens the next waiting one.
  void advance(std::int32_t index, Slot& slot);

  void open(std::int32_t index, Connection& c);
  void begin_stop(std::int32_t index, Connection& c);
  void enter(Connection& c, Phase phase);
  bool tcp_up(const Connection& c) const;
  void send_frame(std::int32_t index, Connection& c, wire::Kind kind, std::span<const std::uint8_t> body);
  void send_ping(std::int32_t index, Connection& c);
  void take_frame(std::int32_t index, Connection& c, wire::Frame&& frame);
  void handle_frame(std::int32_t index, Connection& c, wire::Frame& frame);
  void handle_welcome(std::int32_t index, Connection& c, const wire::Frame& frame);
  void handle_data(std::int32_t index, Connection& c, wire::Frame& frame);
  void handle_ping(std::int32_t index, Connection& c, const wire::Frame& frame);
  void handle_pong(std::int32_t index, Connection& c, const wire::Frame& frame);
  void drain_held(std::int32_t index, Connection& c);
  std::optional<Clock::time_point> deadline(const Connection& c) const;
  void on_deadline(std::int32_t index, Connection& c);
  void end_by_peer(std::int32_t index, Connection& c, std::optional<std::string> problem);
  void close_connection(std::int32_t index, Connection& c, std::optional<std::int32_t> code);

  WebSocketPort& port_;
  Timeouts timeouts_;
  Now now_;
  std::string url_;
  bool url_pending_ = false;
  std::array<Slot, LINKWELL_SLOT_COUNT> slots_{};
  std::uint64_t next_connection_id_ = 1;
};

// One binary WebSocket message as the frame it must be: exactly one whole,
// well-formed frame. nullopt for anything else.
std::optional<wire::Frame> frame_of_message(std::span<const std::uint8_t> bytes);

}  // namespace linkwell::web
