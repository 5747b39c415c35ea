/*
 * Drives the client's side of a framed protocol over WebSockets for a fixed array of slots. A slot
 * queues its connections; the one whose id equals live_id speaks for the client, while older ones
 * finish closing ahead of it. Client calls and socket events move connections between phases and
 * leave info codes and messages to be polled by info and recv. Deadlines are noticed in tick,
 * which has to be called regularly. Closing merely marks a connection and advance removes it
 * later, so references stay valid while frames are handled, and code that may close one calls
 * advance afterwards.
 */
#include "linkwell/web/WebLink.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "linkwell/Log.h"
#include "linkwell/PeerEndText.h"

namespace linkwell::web {
namespace {

constexpr std::array<std::uint8_t, 1> kByeNormal{0};

std::string or_empty(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

std::optional<wire::Frame> frame_of_message(std::span<const std::uint8_t> bytes) {
  wire::FrameReader reader;
  reader.feed(bytes);
  wire::Frame frame;
  // A message must hold exactly one frame: a cut-off frame is not Ready, and a second frame glued
  // on leaves bytes in the reader.
  if (reader.next(frame) != wire::FrameReader::Status::Ready || reader.buffered() != 0) return std::nullopt;
  return frame;
}

WebLink::WebLink(WebSocketPort& port, Timeouts timeouts, Now now)
    : port_(port), timeouts_(timeouts), now_(std::move(now)) {}

WebLink::Slot* WebLink::find(std::int32_t slot) {
  if (slot < 0 || slot >= LINKWELL_SLOT_COUNT) return nullptr;
  return &slots_[static_cast<std::size_t>(slot)];
}

WebLink::Slot* WebLink::find_initialised(std::int32_t slot) {
  Slot* found = find(slot);
  return found != nullptr && found->initialised ? found : nullptr;
}

WebLink::Connection* WebLink::live(Slot& slot) {
  // Id 0 stands for no live connection, so the slot's older connections are not searched.
  if (slot.live_id == 0) return nullptr;
  for (Connection& c : slot.connections) {
    if (c.id == slot.live_id) return &c;
  }
  return nullptr;
}

std::pair<std::int32_t, WebLink::Connection*> WebLink::by_socket(int socket) {
  // Socket 0 is what a failed open returns, so it matches nothing. Closed connections are skipped
  // as well, which makes late events for a socket already closed here fall away.
  if (socket == 0) return {0, nullptr};
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    for (Connection& c : slots_[i].connections) {
      if (c.socket == socket && c.phase != Phase::Closed) return {static_cast<std::int32_t>(i), &c};
    }
  }
  return {0, nullptr};
}

// The phases in which frames may be sent. Rejected and Stopping may still have an open socket, but
// nothing more goes out on it.
bool WebLink::tcp_up(const Connection& c) const {
  return c.phase == Phase::AwaitingWelcome || c.phase == Phase::Authenticated;
}

bool WebLink::inbox_full(const Slot& slot) const {
  // Two separate limits: recv lowers the first count, while the second goes back to zero on info,
  // a stop or a new start. A client that reads but does not poll info is therefore held back too.
  return slot.inbox.messages.size() >= kInboxLimit || slot.arrived_since_poll >= kInboxLimit;
}

void WebLink::set_url(std::string url) {
  url_ = std::move(url);
  url_pending_ = false;
  // Starts made while the address was pending have a connection in Waiting, and this opens it. A
  // connection already open is left alone; the new address counts from the next open.
  for (std::size_t i = 0; i < slots_.size(); ++i) advance(static_cast<std::int32_t>(i), slots_[i]);
}

void WebLink::url_not_found(const std::string& why) {
  url_pending_ = false;
  // An address set in the meantime wins over the failed lookup. Otherwise, with nothing pending
  // any more, advance ends the waiting connections with LINKWELL_INFO_CANNOT_CONNECT.
  if (!url_.empty()) return;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].connections.empty()) log_problem(static_cast<std::int32_t>(i), "no WebSocket address: " + why);
    advance(static_cast<std::int32_t>(i), slots_[i]);
  }
}

bool WebLink::init(std::int32_t slot, const char* guid, const char* name, std::int32_t version) {
  Slot* found = find(slot);
  if (found == nullptr) return false;
  // A running link keeps going; the new identity is used by the next HELLO.
  found->initialised = true;
  found->guid = or_empty(guid);
  found->nickname = or_empty(name);
  found->version = version;
  return true;
}

void WebLink::close(std::int32_t slot) {
  Slot* found = find_initialised(slot);
  if (found == nullptr) return;
  stop_slot(slot, *found, false);
  // The connections are carried over the slot's reset so that a BYE just sent still gets its grace
  // time and the socket is closed in the end. The rest of the slot goes back to its defaults.
  std::deque<Connection> closing = std::move(found->connections);
  *found = Slot{};
  found->connections = std::move(closing);
  advance(slot, *found);
}

void WebLink::set_name(std::int32_t slot, const char* name) {
  Slot* found = find_initialised(slot);
  if (found == nullptr) return;
  // Stored in any state: before the socket opens no NAME is needed, because on_open builds HELLO
  // from this field.
  found->nickname = or_empty(name);
  // The server takes NAME from accepted players only; one set while WELCOME
  // is awaited goes out right after WELCOME 0.
  if (found->state == LinkState::Authenticated) {
    if (Connection* c = live(*found)) send_frame(slot, *c, wire::Kind::Name, wire::encode_name(found->nickname));
  } else if (found->state == LinkState::AwaitingWelcome) {
    found->name_after_welcome = true;
  }
  advance(slot, *found);
}

bool WebLink::start(std::int32_t slot) {
  Slot* found = find_initialised(slot);
  if (found == nullptr) return false;
  return start_slot(slot, *found);
}

bool WebLink::start_slot(std::int32_t index, Slot& slot) {
  if (slot.state != LinkState::Idle) return false;
  slot.resume_wanted = false;
  // An address still being looked up does not fail the start; the connection then stays in Waiting
  // until set_url, url_not_found or its deadline.
  if (url_.empty() && !url_pending_) {
    log_problem(index, "cannot connect: the page gave no WebSocket address");
    slot.info.push(LINKWELL_INFO_CANNOT_CONNECT);
    return false;
  }
  // Messages left over from the previous connection were readable until now. The info queue is not
  // cleared, so older codes are still handed out before those of the new connection.
  slot.inbox.messages.clear();
  slot.server_bye = -1;
  slot.arrived_since_poll = 0;
  slot.reading_paused = false;
  slot.rtt.reset();
  slot.name_after_welcome = false;
  Connection c;
  c.id = next_connection_id_++;
  c.phase_since = now_();
  slot.connections.push_back(std::move(c));
  slot.live_id = slot.connections.back().id;
  slot.state = LinkState::Connecting;
  // Opens at once if no older connection is ahead. If one is still Stopping, the new socket waits
  // for it, so an owed D_CONNECTED is queued before the new SOCKET_SET. An open that fails here
  // still makes start return true, and the failure arrives through info.
  advance(index, slot);
  return true;
}

void WebLink::stop(std::int32_t slot) {
  Slot* found = find_initialised(slot);
  if (found == nullptr) return;
  stop_slot(slot, *found, true);
  found->resume_wanted = false;
  advance(slot, *found);
}

bool WebLink::stop_slot(std::int32_t index, Slot& slot, bool owe_d_connected) {
  slot.inbox.messages.clear();
  slot.arrived_since_poll = 0;
  // Frames held back are handled now, and a BYE among them can end the connection. The state is
  // therefore tested after this step, not before.
  resume_if_room(index, slot);
  if (slot.state == LinkState::Idle) return false;
  Connection* c = live(slot);
  assert(c != nullptr && "a slot that is not idle has its live connection");
  // Only a connection that stood ends in D_CONNECTED; one still opening ends
  // silently, as the client never saw SOCKET_SET.
  if (owe_d_connected && tcp_up(*c)) slot.owes_d_connected = c->id;
  // Cleared before begin_stop, whose send may fail and close the connection at once.
  // close_connection then takes the owed branch and D_CONNECTED is reported once, not twice.
  slot.live_id = 0;
  slot.state = LinkState::Idle;
  begin_stop(index, *c);
  return true;
}

bool WebLink::resume(std::int32_t slot) {
  Slot* found = find_initialised(slot);
  // Restarts just what pause interrupted. A stop or a start in between clears the wish, and so
  // does a start that fails for lack of an address.
  if (found == nullptr || !found->resume_wanted) return false;
  return start_slot(slot, *found);
}

void WebLink::pause(std::int32_t slot) {
  Slot* found = find_initialised(slot);
  if (found == nullptr) return;
  // stop_slot returns false for an idle slot, so pausing one does not make a later resume connect
  // it.
  if (stop_slot(slot, *found, false)) found->resume_wanted = true;
  advance(slot, *found);
}

std::int32_t WebLink::recv(std::int32_t slot, std::uint8_t* buffer, std::int32_t capacity) {
  Slot* found = find_initialised(slot);
  if (found == nullptr) return LINKWELL_NOT_CONNECTED;
  // Messages that came before the server left stay readable.
  if (found->inbox.messages.empty() && found->state == LinkState::Idle) return LINKWELL_NOT_CONNECTED;
  if (buffer == nullptr || capacity <= 0) return LINKWELL_BAD_ARGUMENT;
  const std::int32_t taken = found->inbox.take(slot, buffer, capacity);
  if (taken > 0) {
    // The message taken may have made room for held frames. One of them may be a BYE, hence the
    // advance that follows.
    resume_if_room(slot, *found);
    advance(slot, *found);
  }
  return taken;
}

std::int32_t WebLink::info(std::int32_t slot) {
  // Runs the deadlines first, so that a timeout that has just passed can be reported by this same
  // poll.
  tick();
  Slot* found = find_initialised(slot);
  if (found == nullptr) return LINKWELL_INFO_NONE;
  found->arrived_since_poll = 0;
  resume_if_room(slot, *found);
  advance(slot, *found);
  return found->info.pop();
}

std::int32_t WebLink::send(std::int32_t slot, const std::uint8_t* buffer, std::int32_t length) {
  Slot* found = find_initialised(slot);
  // The state is checked before the arguments, so a null buffer on an idle slot gives
  // LINKWELL_NOT_CONNECTED.
  if (found == nullptr || found->state != LinkState::Authenticated) return LINKWELL_NOT_CONNECTED;
  if (buffer == nullptr || length < 1 || length > LINKWELL_MAX_MESSAGE) return LINKWELL_BAD_ARGUMENT;
  Connection* c = live(*found);
  assert(c != nullptr);
  send_frame(slot, *c, wire::Kind::Data, std::span(buffer, static_cast<std::size_t>(length)));
  advance(slot, *found);
  // The length is returned even if send_frame ended the connection; the client learns of that from
  // LINKWELL_INFO_D_CONNECTED.
  return length;
}

bool WebLink::forced_heartbeat(std::int32_t slot) {
  Slot* found = find_initialised(slot);
  if (found == nullptr) return false;
  Connection* c = live(*found);
  if (c == nullptr || !tcp_up(*c)) return false;
  send_ping(slot, *c);
  advance(slot, *found);
  return true;
}

std::int64_t WebLink::rtt_ms(std::int32_t slot) {
  Slot* found = find_initialised(slot);
  return found == nullptr ? -1 : found->rtt.milliseconds();
}

std::uint64_t WebLink::dropped_messages(std::int32_t slot) {
  Slot* found = find_initialised(slot);
  return found == nullptr ? 0 : found->inbox.dropped;
}

int WebLink::server_bye(std::int32_t slot) {
  Slot* found = find_initialised(slot);
  return found == nullptr ? -1 : found->server_bye;
}

void WebLink::resume_if_room(std::int32_t index, Slot& slot) {
  // An idle slot resumes even with a full inbox, since an old connection may hold the BYE that
  // lets it finish. For a running slot both counts must be below the limit.
  if (!slot.reading_paused || (slot.state != LinkState::Idle && inbox_full(slot))) return;
  slot.reading_paused = false;
  for (Connection& c : slot.connections) drain_held(index, c);
}

void WebLink::drain_held(std::int32_t index, Connection& c) {
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  // The conditions are tested again for each frame, because handling one can fill the inbox or
  // close the connection.
  while (!c.held.empty() && !slot.reading_paused && c.phase != Phase::Closed) {
    wire::Frame frame = std::move(c.held.front());
    // Taken out before it is handled: close_connection clears held, which would destroy a frame
    // still in it.
    c.held.pop_front();
    handle_frame(index, c, frame);
  }
}

void WebLink::advance(std::int32_t index, Slot& slot) {
  while (!slot.connections.empty()) {
    Connection& front = slot.connections.front();
    if (front.phase == Phase::Closed) {
      slot.connections.pop_front();
      continue;
    }
    // A slot uses one socket at a time: a front connection that is opening, running or closing
    // blocks those behind it.
    if (front.phase != Phase::Waiting) return;
    // Stopped before its turn came, so it ends without a socket ever being opened.
    if (front.stop_requested) {
      close_connection(index, front, std::nullopt);
      continue;
    }
    if (url_.empty()) {
      if (url_pending_) return;
      close_connection(index, front, LINKWELL_INFO_CANNOT_CONNECT);
      continue;
    }
    open(index, front);
    // An open that fails at once leaves the front Closed; the loop then removes it and tries the
    // next one.
    if (front.phase != Phase::Closed) return;
  }
}

void WebLink::open(std::int32_t index, Connection& c) {
  enter(c, Phase::Connecting);
  c.socket = port_.open(url_);
  if (c.socket == 0) {
    log_problem(index, "cannot open a WebSocket to " + url_);
    close_connection(index, c, LINKWELL_INFO_CANNOT_CONNECT);
  }
}

void WebLink::begin_stop(std::int32_t index, Connection& c) {
  switch (c.phase) {
    case Phase::Waiting:
      // There is no socket yet to say BYE on, so the stop is just noted and advance ends the
      // connection when it reaches the front.
      c.stop_requested = true;
      return;
    case Phase::Connecting:
      close_connection(index, c, std::nullopt);
      return;
    case Phase::AwaitingWelcome:
    case Phase::Authenticated:
      // The browser sends what was queued before the BYE, in order.
      send_frame(index, c, wire::Kind::Bye, kByeNormal);
      // A failed send may already have closed the connection, and entering Stopping would bring it
      // back to life. Otherwise this starts the close grace.
      if (c.phase != Phase::Closed) enter(c, Phase::Stopping);
      return;
    case Phase::Rejected:
    case Phase::Stopping:
    case Phase::Closed:
      return;
  }
}

void WebLink::enter(Connection& c, Phase phase) {
  c.phase = phase;
  // deadline counts from this time in the phases other than Authenticated, so entering a phase
  // gives it its full timeout.
  c.phase_since = now_();
}

void WebLink::send_frame(std::int32_t index, Connection& c, wire::Kind kind, std::span<const std::uint8_t> body) {
  // Does nothing in other phases. When it does send, the connection may be Closed on return, so
  // callers look at the phase before they change it.
  if (!tcp_up(c)) return;
  std::vector<std::uint8_t> frame;
  const bool framed = wire::append_frame(frame, kind, body);
  assert(framed && "callers check message sizes before sending");
  (void)framed;
  if (!port_.send(c.socket, frame)) {
    end_by_peer(index, c, "the WebSocket refused a message");
    return;
  }
  // Any frame sent postpones the next idle PING, not just a PING.
  c.last_send = now_();
  // A server that does not read makes the browser hold our frames without end.
  if (port_.buffered(c.socket) > kUnsentLimit) end_by_peer(index, c, "the server does not read what the link sends");
}

void WebLink::send_ping(std::int32_t index, Connection& c) {
  const std::uint64_t nonce = c.next_nonce++;
  c.pings_in_flight.emplace_back(nonce, now_());
  // Beyond the limit the oldest PING is forgotten, and its answer would count as unknown.
  if (c.pings_in_flight.size() > kMaxPingsInFlight) c.pings_in_flight.pop_front();
  send_frame(index, c, wire::Kind::Ping, wire::encode_u64(nonce));
}

void WebLink::on_open(int socket) {
  auto [index, c] = by_socket(socket);
  // An event for a connection that has moved on from Connecting is ignored, so HELLO is sent once.
  if (c == nullptr || c->phase != Phase::Connecting) return;
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  assert(slot.live_id == c->id && "a stopped connection that was still opening is closed at once");
  // HELLO first, in the same step as the state change: a NAME or PING the
  // client sends once it sees SOCKET_SET goes after it.
  enter(*c, Phase::AwaitingWelcome);
  c->last_frame = now_();
  slot.state = LinkState::AwaitingWelcome;
  slot.info.push(LINKWELL_INFO_SOCKET_SET);
  send_frame(index, *c, wire::Kind::Hello, wire::encode_hello(wire::Hello{slot.version, slot.guid, slot.nickname}));
}

void WebLink::on_message(int socket, std::span<const std::uint8_t> bytes, bool binary) {
  auto [index, c] = by_socket(socket);
  if (c == nullptr) return;
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  std::optional<wire::Frame> frame = binary ? frame_of_message(bytes) : std::nullopt;
  if (!frame) {
    end_by_peer(index, *c, binary ? "a WebSocket message that is not one frame" : "a text message on the link");
  } else {
    take_frame(index, *c, std::move(*frame));
  }
  advance(index, slot);
}

void WebLink::take_frame(std::int32_t index, Connection& c, wire::Frame&& frame) {
  if (c.phase == Phase::Connecting || c.phase == Phase::Waiting || c.phase == Phase::Closed) return;
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  // The silence is about frames arriving, whether or not the client reads them.
  c.last_frame = now_();
  c.silence_reported = false;
  // A frame must not overtake those already held, so it queues behind them whatever its kind, PING
  // and BYE included. The pause belongs to the live connection; an older one with nothing held is
  // handled directly, as its data is discarded anyway.
  if (!c.held.empty() || (slot.reading_paused && slot.live_id == c.id)) {
    if (c.held.size() >= kHeldLimit) {
      end_by_peer(index, c, "the server sends faster than the game reads");
      return;
    }
    c.held.push_back(std::move(frame));
    return;
  }
  handle_frame(index, c, frame);
}

void WebLink::handle_frame(std::int32_t index, Connection& c, wire::Frame& frame) {
  const auto kind = static_cast<wire::Kind>(frame.kind);
  if (c.phase == Phase::Rejected || c.phase == Phase::Stopping) {
    if (kind == wire::Kind::Bye) end_by_peer(index, c, std::nullopt);
    return;  // on the way out: nothing more reaches the client
  }
  switch (kind) {
    case wire::Kind::Welcome: handle_welcome(index, c, frame); return;
    case wire::Kind::Ping: handle_ping(index, c, frame); return;
    case wire::Kind::Pong: handle_pong(index, c, frame); return;
    case wire::Kind::Data: handle_data(index, c, frame); return;
    case wire::Kind::Bye: {
      log_problem(index, bye_text(frame.body));
      Slot& slot = slots_[static_cast<std::size_t>(index)];
      // Must come before end_by_peer, which clears live_id. An empty body counts as reason 0, a
      // body starting with 3 as reason 3; a BYE on an older connection leaves the value alone.
      if (slot.live_id == c.id) slot.server_bye = frame.body.empty() ? 0 : frame.body.front();
      end_by_peer(index, c, std::nullopt);
      return;
    }
    case wire::Kind::Hello:
    case wire::Kind::Name:
      log_problem(index, "client-only frame from the server skipped");
      return;
  }
  // Kinds of later protocol versions are skipped.
}

void WebLink::handle_welcome(std::int32_t index, Connection& c, const wire::Frame& frame) {
  if (c.phase != Phase::AwaitingWelcome) {
    log_problem(index, "repeated WELCOME skipped");
    return;
  }
  // Checked before the cast, so that result is not made from a byte above ServerFull.
  if (frame.body.empty() || frame.body[0] > static_cast<std::uint8_t>(wire::WelcomeResult::ServerFull)) {
    end_by_peer(index, c, "malformed WELCOME");
    return;
  }
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  const auto result = static_cast<wire::WelcomeResult>(frame.body[0]);
  if (result == wire::WelcomeResult::Accepted) {
    enter(c, Phase::Authenticated);
    slot.state = LinkState::Authenticated;
    slot.info.push(LINKWELL_INFO_AUTHENTICATION_COMPLETION);
    // Reads and clears the flag in one step, so the late NAME goes out once.
    if (std::exchange(slot.name_after_welcome, false)) {
      send_frame(index, c, wire::Kind::Name, wire::encode_name(slot.nickname));
    }
    return;
  }
  log_problem(index, welcome_refusal_text(result));
  slot.info.push(result == wire::WelcomeResult::UpdateRequired ? LINKWELL_INFO_REQUIRE_UPDATE
                                                               : LINKWELL_INFO_SERVER_FULL);
  // A refused link is over for the client: the connection only waits for the
  // server's BYE and close, and reports nothing more.
  slot.state = LinkState::Idle;
  // With no live id the slot can be started again at once. The new connection waits behind this
  // one, at most for the close grace.
  slot.live_id = 0;
  enter(c, Phase::Rejected);
}

void WebLink::handle_data(std::int32_t index, Connection& c, wire::Frame& frame) {
  if (c.phase != Phase::Authenticated) {
    end_by_peer(index, c, "DATA before WELCOME");
    return;
  }
  // A bad length costs the message, not the connection.
  if (frame.body.empty() || frame.body.size() > wire::kMaxMessage) {
    log_problem(index, "DATA of " + std::to_string(frame.body.size()) + " bytes dropped");
    return;
  }
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  if (slot.live_id != c.id) return;  // nobody waits for it
  slot.inbox.messages.push_back(std::move(frame.body));
  ++slot.arrived_since_poll;
  // The message that reaches the limit is still stored; take_frame holds back the ones after it.
  if (inbox_full(slot)) slot.reading_paused = true;
}

void WebLink::handle_ping(std::int32_t index, Connection& c, const wire::Frame& frame) {
  const std::optional<std::uint64_t> nonce = wire::decode_u64(frame.body);
  if (!nonce) {
    log_problem(index, "malformed PING skipped");
    return;
  }
  send_frame(index, c, wire::Kind::Pong, wire::encode_u64(*nonce));
}

void WebLink::handle_pong(std::int32_t index, Connection& c, const wire::Frame& frame) {
  const std::optional<std::uint64_t> nonce = wire::decode_u64(frame.body);
  if (!nonce) {
    log_problem(index, "malformed PONG skipped");
    return;
  }
  for (auto it = c.pings_in_flight.begin(); it != c.pings_in_flight.end(); ++it) {
    if (it->first != *nonce) continue;
    const auto sample = std::chrono::duration_cast<std::chrono::microseconds>(now_() - it->second);
    // With 5, 6 and 7 in flight, a PONG for 6 removes 5 and 6 and leaves 7. A PONG for 5 that
    // comes later is logged as unknown.
    c.pings_in_flight.erase(c.pings_in_flight.begin(), it + 1);  // older ones lost their answer
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    if (slot.live_id == c.id) slot.rtt.add(sample);
    return;
  }
  log_problem(index, "PONG for an unknown PING skipped");
}

void WebLink::on_closed(int socket) {
  auto [index, c] = by_socket(socket);
  if (c == nullptr) return;
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  // After a BYE the connection is already Closed and by_socket no longer finds it, so the close
  // event that follows reports nothing twice.
  if (c->phase == Phase::Connecting) {
    log_problem(index, "cannot open a WebSocket to " + url_);
    close_connection(index, *c, LINKWELL_INFO_CANNOT_CONNECT);
  } else {
    if (tcp_up(*c)) log_problem(index, "the server closed the connection");
    end_by_peer(index, *c, std::nullopt);
  }
  advance(index, slot);
}

std::optional<WebLink::Clock::time_point> WebLink::deadline(const Connection& c) const {
  switch (c.phase) {
    // Behind a closing connection (its close grace is shorter) or the address.
    case Phase::Waiting: return c.phase_since + timeouts_.connect;
    case Phase::Closed: return std::nullopt;
    case Phase::Connecting: return c.phase_since + timeouts_.connect;
    case Phase::AwaitingWelcome: return c.phase_since + timeouts_.welcome;
    case Phase::Authenticated:
      // Silence is reported once; the next frame to arrive clears the flag in take_frame and arms
      // the deadline again.
      if (c.silence_reported) return std::nullopt;
      return c.last_frame + timeouts_.silence;
    case Phase::Rejected:
    case Phase::Stopping: return c.phase_since + timeouts_.close_grace;
  }
  return std::nullopt;
}

void WebLink::tick() {
  const Clock::time_point now = now_();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    Slot& slot = slots_[i];
    for (Connection& c : slot.connections) {
      const std::optional<Clock::time_point> due = deadline(c);
      if (due && now >= *due) on_deadline(index, c);
      // on_deadline may just have closed the connection, which tcp_up then rules out. A silent
      // connection is still pinged.
      if (tcp_up(c) && now - c.last_send >= timeouts_.idle_ping) send_ping(index, c);
    }
    // Kept out of the inner loop because it removes elements from the deque being walked.
    advance(index, slot);
  }
}

void WebLink::on_deadline(std::int32_t index, Connection& c) {
  switch (c.phase) {
    case Phase::Closed: return;
    case Phase::Waiting:
      log_problem(index, "no WebSocket address in time");
      close_connection(index, c, LINKWELL_INFO_CANNOT_CONNECT);
      return;
    case Phase::Connecting:
      log_problem(index, "no WebSocket to " + url_ + " in time");
      close_connection(index, c, LINKWELL_INFO_CANNOT_CONNECT);
      return;
    case Phase::AwaitingWelcome:
      log_problem(index, "no WELCOME in time");
      close_connection(index, c, LINKWELL_INFO_CANNOT_CONNECT);
      return;
    case Phase::Authenticated: {
      // Silence does not end the connection: the client gets a code and may go on or stop.
      c.silence_reported = true;
      Slot& slot = slots_[static_cast<std::size_t>(index)];
      if (slot.live_id == c.id) slot.info.push(LINKWELL_INFO_CANNOT_HEARTBEAT);
      return;
    }
    case Phase::Rejected:
    case Phase::Stopping:
      close_connection(index, c, std::nullopt);  // the server did not close: we do
      return;
  }
}

void WebLink::end_by_peer(std::int32_t index, Connection& c, std::optional<std::string> problem) {
  if (problem && tcp_up(c)) log_problem(index, *problem);
  // The phase decides what the client is told: before WELCOME the attempt failed, after it an
  // established link was lost. Connections on their way out pass no code, though close_connection
  // may still owe one.
  switch (c.phase) {
    case Phase::AwaitingWelcome: close_connection(index, c, LINKWELL_INFO_CANNOT_CONNECT); return;
    case Phase::Authenticated: close_connection(index, c, LINKWELL_INFO_D_CONNECTED); return;
    case Phase::Waiting:
    case Phase::Connecting:
    case Phase::Rejected:
    case Phase::Stopping: close_connection(index, c, std::nullopt); return;
    case Phase::Closed: return;
  }
}

void WebLink::close_connection(std::int32_t index, Connection& c, std::optional<std::int32_t> code) {
  // Makes a second close harmless, so the code for a connection is pushed once.
  if (c.phase == Phase::Closed) return;
  if (c.socket != 0) port_.close(c.socket);
  c.phase = Phase::Closed;
  // Frames not yet handled are lost here, while messages already in the inbox stay readable.
  c.held.clear();
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  // A live connection reports the code it is given. One stopped by the client ignores that code
  // and reports the D_CONNECTED it owes, if any; others end silently.
  if (slot.live_id == c.id) {
    if (code) slot.info.push(*code);
    slot.state = LinkState::Idle;
    slot.live_id = 0;
  } else if (slot.owes_d_connected == c.id) {
    slot.info.push(LINKWELL_INFO_D_CONNECTED);
    slot.owes_d_connected = 0;
  }
}

}  // namespace linkwell::web
