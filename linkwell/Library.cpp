/*
 * Joins two sides that meet only under one mutex: the client's calls on numbered slots, and the
 * events connections raise on the network thread. A start gives the slot a new Connection and
 * stores its id as the live one; events then turn into state changes, queued codes and unread
 * messages, which the client fetches by polling. Stopping forgets that id at once while the socket
 * closes later, so late events of an old connection fall away, apart from a D_CONNECTED still
 * owed. A slot must be initialised before the client's calls on it have effect.
 */
#include "linkwell/Library.h"

#include <cassert>
#include <cstring>
#include <string>
#include <utility>

#include "linkwell/Connection.h"
#include "linkwell/LinkBounds.h"
#include "linkwell/Log.h"
#include "linkwell/Target.h"

namespace linkwell {
namespace {

// Building a std::string from a null pointer is undefined, so null from a C caller becomes the
// empty string.
std::string or_empty(const char* text) { return text == nullptr ? std::string() : std::string(text); }

bool tcp_up(LinkState state) {
  return state == LinkState::AwaitingWelcome || state == LinkState::Authenticated;
}

// Two bounds: the first limits what is stored, the second what a client that reads as fast as
// messages arrive can be kept busy with before it polls its codes again.
bool inbox_full(const Slot& slot) {
  return slot.inbox.messages.size() >= kInboxLimit || slot.arrived_since_poll >= kInboxLimit;
}

}  // namespace

// The library's lock; releasing it refreshes what recv may answer without it.
class Library::Locked {
 public:
  explicit Locked(Library& library) : library_(library), lock_(library.mutex_) {}
  // The body runs before lock_ is destroyed, so the flags are published with the mutex still held.
  // The mutex is not recursive: code under a Locked must call the _locked helpers, not the public
  // methods or the event handlers.
  ~Locked() { library_.publish_nothing_to_read(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Library& library_;
  std::lock_guard<std::mutex> lock_;
};

// Refreshes every slot, as the lock does not know which one its holder changed. An idle slot gets
// false even with an empty inbox: recv must then take the lock and answer NOT_CONNECTED instead of
// 0.
void Library::publish_nothing_to_read() {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& slot = slots_[i];
    nothing_to_read_[i].store(slot.initialised && slot.state != LinkState::Idle && slot.inbox.messages.empty(),
                              std::memory_order_release);
  }
}

// The work guard keeps run() from returning while there is no connection to serve. The thread is
// the last member, so all it uses is built before it starts.
Library::Library()
    : keep_running_(asio::make_work_guard(io_)), network_thread_([this] { io_.run(); }) {}

// Stopping the context abandons open connections without waiting for their BYE. The join must
// precede the loop, which touches the slots without the lock.
Library::~Library() {
  keep_running_.reset();
  io_.stop();
  network_thread_.join();
  for (Slot& slot : slots_) slot.connection.reset();
  flush_problems();  // the counts of the last repeats, before the process ends
}

Slot* Library::find(std::int32_t slot) {
  if (slot < 0 || slot >= LINKWELL_SLOT_COUNT) return nullptr;
  return &slots_[static_cast<std::size_t>(slot)];
}

Slot* Library::find_initialised(std::int32_t slot) {
  Slot* found = find(slot);
  return found != nullptr && found->initialised ? found : nullptr;
}

bool Library::init(std::int32_t slot, const char* guid, const char* name, std::int32_t version) {
  const Locked lock(*this);
  Slot* found = find(slot);
  if (found == nullptr) return false;
  // A running link keeps going; the new identity is used by the next HELLO.
  found->initialised = true;
  found->identity = Identity{or_empty(guid), or_empty(name), version};
  return true;
}

// Wiping the slot also drops its queued codes and any D_CONNECTED owed from an earlier stop; calls
// on it fail until the next init.
void Library::close(std::int32_t slot) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr) return;
  stop_locked(*found, false);
  // Saved across the wipe so that a later start can still wait for this socket to close.
  std::shared_ptr<Connection> closing = std::move(found->connection);
  *found = Slot{};
  found->connection = std::move(closing);
}

void Library::set_name(std::int32_t slot, const char* name) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr) return;
  found->identity.nickname = or_empty(name);
  // Before the TCP connection stands the name simply goes into the HELLO. The
  // server takes NAME from accepted players only, so one set while WELCOME is
  // awaited goes out right after WELCOME 0.
  if (found->state == LinkState::Authenticated) {
    found->connection->queue_name(found->identity.nickname);
  } else if (found->state == LinkState::AwaitingWelcome) {
    // Several renames before WELCOME end in one NAME, since on_welcome sends the nickname stored
    // by then.
    found->name_after_welcome = true;
  }
}

bool Library::start(std::int32_t slot, const char* host, const char* port) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr) return false;
  return start_locked(slot, *found, host, port);
}

bool Library::start_locked(std::int32_t index, Slot& slot, const char* host, const char* port) {
  if (slot.state != LinkState::Idle) return false;
  // Cleared before the address is parsed, so a resume with a bad address uses up the pause and
  // cannot simply be tried again.
  slot.resume_wanted = false;
  std::optional<Target> target = parse_target(host, port);
  if (!target) {
    log_problem(index, std::string("cannot connect to host '") + or_empty(host) + "' port '" +
                           or_empty(port) + "'");
    slot.info.push(LINKWELL_INFO_CANNOT_CONNECT);
    return false;
  }
  // Codes not yet polled and a D_CONNECTED still owed are kept on purpose: they belong to the
  // earlier link and come out ahead of the new one's codes.
  slot.inbox.messages.clear();
  slot.server_bye = -1;
  slot.arrived_since_poll = 0;
  slot.reading_paused = false;  // that was the old connection's
  slot.rtt.reset();
  slot.name_after_welcome = false;
  const ConnectionTag tag{index, next_connection_id_++};
  // The old connection is moved in as `previous`, and the slot then holds the new one. The cast
  // has to be made here because ConnectionEvents is a private base, which make_shared could not
  // convert to.
  slot.connection = std::make_shared<Connection>(io_, static_cast<ConnectionEvents&>(*this), tag, std::move(*target), timeouts_,
                                                 std::move(slot.connection));
  slot.live_id = tag.id;
  slot.state = LinkState::Connecting;
  slot.connection->launch();
  return true;
}

void Library::stop(std::int32_t slot) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr) return;
  stop_locked(*found, true);
  found->resume_wanted = false;
}

// Ends the link for the client at once. If connection 7 was up and a D_CONNECTED is owed,
// owes_d_connected becomes 7 and live_id 0; its later events are ignored until on_closed finds the
// 7 and pushes the code.
bool Library::stop_locked(Slot& slot, bool owe_d_connected) {
  // Both counts must be zero before resume_if_room looks at them, or a full slot would keep its
  // reader paused.
  slot.inbox.messages.clear();
  slot.arrived_since_poll = 0;
  // A paused reader would not see the server's close.
  resume_if_room(slot);
  if (slot.state == LinkState::Idle) return false;
  assert(slot.live_id != 0 && slot.connection);
  // Only a TCP connection that stood ends in D_CONNECTED; one still
  // connecting ends silently, as the client never saw SOCKET_SET.
  if (owe_d_connected && tcp_up(slot.state)) slot.owes_d_connected = slot.live_id;
  slot.live_id = 0;
  slot.state = LinkState::Idle;
  slot.connection->request_stop();
  return true;
}

bool Library::resume(std::int32_t slot, const char* host, const char* port) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr || !found->resume_wanted) return false;
  return start_locked(slot, *found, host, port);
}

void Library::pause(std::int32_t slot) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr) return;
  // A second pause finds the slot idle and leaves resume_wanted as the first one set it.
  if (stop_locked(*found, false)) found->resume_wanted = true;
}

// The arguments are checked before the flag is read: the slot indexes the array, and a bad buffer
// must reach the error answers below. The acquire load pairs with the release store made when the
// lock is let go.
std::int32_t Library::recv(std::int32_t slot, std::uint8_t* buffer, std::int32_t capacity) {
  const bool valid = slot >= 0 && slot < LINKWELL_SLOT_COUNT && buffer != nullptr && capacity > 0;
  if (valid && nothing_to_read_[static_cast<std::size_t>(slot)].load(std::memory_order_acquire)) return 0;
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr) return LINKWELL_NOT_CONNECTED;
  // Messages that came before the server left stay readable.
  if (found->inbox.messages.empty() && found->state == LinkState::Idle) return LINKWELL_NOT_CONNECTED;
  if (buffer == nullptr || capacity <= 0) return LINKWELL_BAD_ARGUMENT;
  const std::int32_t taken = found->inbox.take(slot, buffer, capacity);
  if (taken > 0) resume_if_room(*found);
  return taken;
}

// Both bounds must have room. After 256 arrivals, reading one message leaves 255 stored but still
// 256 arrived, so the reader waits for the next info(). An idle slot takes in no more messages, so
// its reader is released regardless.
void Library::resume_if_room(Slot& slot) {
  if (!slot.reading_paused || (slot.state != LinkState::Idle && inbox_full(slot))) return;
  slot.reading_paused = false;
  if (slot.connection) slot.connection->resume_reading();
}

std::int32_t Library::info(std::int32_t slot) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr) return LINKWELL_INFO_NONE;
  // A poll opens a new frame's allowance. A client that had already emptied its inbox has no
  // further recv to restart the reader, so it must happen here.
  found->arrived_since_poll = 0;
  resume_if_room(*found);
  return found->info.pop();
}

// The returned length means the message was queued, not that it was sent. The link's state is
// tested first, so bad arguments on a link that is not authenticated give NOT_CONNECTED.
std::int32_t Library::send(std::int32_t slot, const std::uint8_t* buffer, std::int32_t length) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr || found->state != LinkState::Authenticated) return LINKWELL_NOT_CONNECTED;
  if (buffer == nullptr || length < 1 || length > LINKWELL_MAX_MESSAGE) return LINKWELL_BAD_ARGUMENT;
  found->connection->queue_data(std::span(buffer, static_cast<std::size_t>(length)));
  return length;
}

bool Library::forced_heartbeat(std::int32_t slot) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  if (found == nullptr || !tcp_up(found->state)) return false;
  found->connection->queue_ping();
  return true;
}

std::int64_t Library::rtt_ms(std::int32_t slot) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  return found == nullptr ? -1 : found->rtt.milliseconds();
}

void Library::set_timeouts(const Timeouts& timeouts) {
  const Locked lock(*this);
  timeouts_ = timeouts;
}

// The count lasts across links, as start clears only the messages; close resets it.
std::uint64_t Library::dropped_messages(std::int32_t slot) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  return found == nullptr ? 0 : found->inbox.dropped;
}

int Library::server_bye(std::int32_t slot) {
  const Locked lock(*this);
  Slot* found = find_initialised(slot);
  return found == nullptr ? -1 : found->server_bye;
}

// Needs the lock held. Ids start at 1 and are not reused, so a live_id of 0 matches no connection,
// and a stopped one cannot be taken for its successor.
Slot* Library::live(const ConnectionTag& tag) {
  Slot* found = find(tag.slot);
  assert(found != nullptr && "connections are made for valid slots only");
  return found != nullptr && found->live_id == tag.id ? found : nullptr;
}

bool Library::on_tcp_up(const ConnectionTag& tag) {
  const Locked lock(*this);
  Slot* slot = live(tag);
  if (slot == nullptr) return false;
  // Queued in the same step as the state change: a set_name or heartbeat that
  // sees the new state queues behind the HELLO.
  slot->connection->queue_hello(
      wire::Hello{slot->identity.version, slot->identity.guid, slot->identity.nickname});
  slot->state = LinkState::AwaitingWelcome;
  slot->info.push(LINKWELL_INFO_SOCKET_SET);
  return true;
}

void Library::on_welcome(const ConnectionTag& tag, wire::WelcomeResult result) {
  const Locked lock(*this);
  Slot* slot = live(tag);
  if (slot == nullptr) return;
  switch (result) {
    case wire::WelcomeResult::Accepted:
      slot->state = LinkState::Authenticated;
      slot->info.push(LINKWELL_INFO_AUTHENTICATION_COMPLETION);
      // Reads and clears the flag in one step. The lock is still held from the state change, so
      // the NAME is queued ahead of any data the client sends once it sees Authenticated.
      if (std::exchange(slot->name_after_welcome, false)) {
        slot->connection->queue_name(slot->identity.nickname);
      }
      return;
    case wire::WelcomeResult::UpdateRequired:
      slot->info.push(LINKWELL_INFO_REQUIRE_UPDATE);
      break;
    case wire::WelcomeResult::ServerFull:
      slot->info.push(LINKWELL_INFO_SERVER_FULL);
      break;
  }
  // A refused link is over for the client: the connection only waits for
  // the server's BYE and close, and reports nothing more.
  slot->state = LinkState::Idle;
  slot->live_id = 0;
}

bool Library::on_message(const ConnectionTag& tag, std::vector<std::uint8_t>&& message) {
  const Locked lock(*this);
  Slot* slot = live(tag);
  // Answers true although the message is discarded: the connection must go on reading to notice
  // the server's close.
  if (slot == nullptr || slot->state != LinkState::Authenticated) return true;  // nobody waits for it
  slot->inbox.messages.push_back(std::move(message));
  ++slot->arrived_since_poll;
  // The message that reaches the limit is kept; false only holds back those after it.
  if (!inbox_full(*slot)) return true;
  slot->reading_paused = true;
  return false;
}

void Library::on_silence(const ConnectionTag& tag) {
  const Locked lock(*this);
  Slot* slot = live(tag);
  // Silence is only reported; the slot stays Authenticated and can still send.
  if (slot == nullptr || slot->state != LinkState::Authenticated) return;
  slot->info.push(LINKWELL_INFO_CANNOT_HEARTBEAT);
}

void Library::on_rtt_sample(const ConnectionTag& tag, std::chrono::microseconds sample) {
  const Locked lock(*this);
  Slot* slot = live(tag);
  if (slot != nullptr) slot->rtt.add(sample);
}

void Library::on_server_bye(const ConnectionTag& tag, std::uint8_t reason) {
  const Locked lock(*this);
  Slot* slot = live(tag);
  if (slot != nullptr) slot->server_bye = reason;
}

// Uses find, not live, because a stopped connection is no longer live but may owe a code. Unread
// messages stay for recv, and the closed connection stays in the slot.
void Library::on_closed(const ConnectionTag& tag, std::optional<std::int32_t> code) {
  const Locked lock(*this);
  Slot* slot = find(tag.slot);
  assert(slot != nullptr && "connections are made for valid slots only");
  if (slot == nullptr) return;
  if (slot->live_id == tag.id) {
    if (code) slot->info.push(*code);
    slot->state = LinkState::Idle;
    slot->live_id = 0;
  } else if (slot->owes_d_connected == tag.id) {
    slot->info.push(LINKWELL_INFO_D_CONNECTED);
    slot->owes_d_connected = 0;
  }
}

// The first call builds the instance and starts its network thread; the destructor joins that
// thread at process exit.
Library& process_library() {
  static Library library;
  return library;
}

void set_timeouts_for_tests(const Timeouts& timeouts) { process_library().set_timeouts(timeouts); }

std::uint64_t dropped_message_count(std::int32_t slot) {
  return process_library().dropped_messages(slot);
}

int last_server_bye(std::int32_t slot) { return process_library().server_bye(slot); }

}  // namespace linkwell
