#include "server/Connection.h"

#include "server/AddressLimits.h"

#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

namespace poromina::server {
namespace wire = linkwell::wire;

namespace {

std::string describe_peer(const asio::ip::tcp::socket& socket) {
  asio::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  if (ec) return "unknown peer";
  const auto address = remote.address().to_string();
  return (remote.address().is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(remote.port());
}

asio::ip::address remote_address(const asio::ip::tcp::socket& socket) {
  asio::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  return ec ? asio::ip::address() : remote.address();
}

// A batch buffer that once held a burst is given back rather than kept for
// the connection's whole life.
constexpr std::size_t kKeptBufferBytes = 64 * 1024;
// Answers a peer asked for may pass the queue limit by this much while its
// writes still go through.
constexpr std::size_t kHardLimitFactor = 4;

}  // namespace

Connection::Connection(std::unique_ptr<LinkTransport> transport, ConnectionHost& host, const LinkRules& rules,
                       Logger& log, std::uint64_t id)
    : transport_(std::move(transport)),
      socket_(transport_->socket()),
      executor_(socket_.get_executor()),
      native_socket_(transport_->direct_descriptor()),
      host_(host),
      rules_(rules),
      log_(log),
      id_(id),
      address_key_(AddressLimits::key(remote_address(socket_))),
      peer_(describe_peer(socket_) +
            (transport_->name().empty() ? std::string() : " over " + std::string(transport_->name()))),
      label_("conn " + std::to_string(id)),
      repeated_([this](std::string_view line) { this->log(line); }),
      wake_writer_(socket_.get_executor()),
      deadline_timer_(socket_.get_executor()) {}

void Connection::start() {
  asio::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  // Direct writes return would_block rather than wait.
  socket_.non_blocking(true, ignored);
  log("opened from " + peer_);
  auto self = shared_from_this();
  asio::co_spawn(socket_.get_executor(), read_loop(self), asio::detached);
  asio::co_spawn(socket_.get_executor(), write_loop(self), asio::detached);
  asio::co_spawn(socket_.get_executor(), watch_loop(self), asio::detached);
}

void Connection::log(std::string_view line) {
  if (is_player() || in_full_) log_.log(label_ + ": " + std::string(line));
}

void Connection::log_repeated(std::string_view kind, std::string_view line) {
  if (repeated_.note(kind, line)) deadline_timer_.cancel();  // the watchdog now has a count to write
}

PlayerId Connection::player() const {
  assert(player_);
  return *player_;
}

void Connection::set_player(PlayerId player, std::string key, std::string label) {
  player_ = player;
  key_ = std::move(key);
  label_ = "conn " + std::to_string(id_) + " " + label;
  if (!in_full_) log("opened from " + peer_);  // not written at the start
}

// Each read is a turn of the loop of its own, so a peer that keeps its
// socket full does not hold the others up. The transport's handshakes come
// first, within the HELLO deadline.
asio::awaitable<void> Connection::read_loop([[maybe_unused]] std::shared_ptr<Connection> self) {
  std::string why;
  if (!co_await transport_->open(why)) {
    close(why, std::nullopt);
    finish();
    co_return;
  }
  while (socket_.is_open()) {
    const LinkTransport::Received received = co_await transport_->read();
    if (!received.replies.empty()) queue_wire(received.replies);
    take_bytes(received.frames);
    take_end(received);
    if (!socket_.is_open() || reading_stopped_) co_return;  // the watchdog ends a stopped one
  }
}

void Connection::take_end(const LinkTransport::Received& received) {
  using End = LinkTransport::Received::End;
  switch (received.end) {
    case End::None: return;
    case End::HungUp:
      close("peer hung up", std::nullopt);
      finish();
      return;
    case End::Failed:
      close("read failed: " + received.why, std::nullopt);
      finish();
      return;
    // The peer hangs up next; until then what it sent before still counts.
    case End::Closed: close(received.why, std::nullopt); return;
    case End::Broken:
      drain_input_ = false;
      reading_stopped_ = true;
      close("protocol error: " + received.why, ByeReason::ProtocolError);
      return;
  }
}

// Transport bytes of its own (a WebSocket pong) go out with the answers; a
// peer that is behind on reading gets none, so they cannot pile up: its ping
// counts as a rejected message (no browser pings on its own), and one whose
// writes do not go through at all is not reading, as for answers.
void Connection::queue_wire(std::span<const std::uint8_t> bytes) {
  std::size_t queued = 0;
  {
    const std::lock_guard lock(write_mutex_);
    if (!write_open_) return;
    queued = outbox_.size() + in_flight_.size();
    if (queued <= rules_.max_queued_bytes) outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
  }
  if (queued > rules_.max_queued_bytes) {
    if (writer_stalled()) {
      close("not reading: " + std::to_string(queued) + " bytes queued", std::nullopt);
      finish();
      return;
    }
    reject("a WebSocket ping while " + std::to_string(queued) + " bytes wait unsent");
    return;
  }
  if (!reading_batch_) flush();
}

void Connection::take_bytes(std::span<const std::uint8_t> bytes) {
  // A closing connection only waits for the peer to hang up, unless the
  // server is stopping: then what the player sent before the BYE still counts.
  if (state_ == State::Closing && !drain_input_) return;
  last_heard_ = Clock::now();
  frames_.feed(bytes);
  reading_batch_ = true;
  wire::Frame frame;
  while (state_ != State::Closing || drain_input_) {
    const auto status = frames_.next(frame);
    if (status == wire::FrameReader::Status::NeedMore) break;
    if (status == wire::FrameReader::Status::Error) {
      drain_input_ = false;
      reading_stopped_ = true;
      close("protocol error: frame length 0 or over " + std::to_string(wire::kMaxFrameLen), ByeReason::ProtocolError);
      break;
    }
    on_frame(frame);
  }
  reading_batch_ = false;
  flush();
}

// Only runs when a direct write left bytes behind, or to close.
asio::awaitable<void> Connection::write_loop([[maybe_unused]] std::shared_ptr<Connection> self) {
  while (socket_.is_open()) {
    bool have_batch = false;
    {
      const std::lock_guard lock(write_mutex_);
      if (!outbox_.empty()) {
        in_flight_.swap(outbox_);
        have_batch = true;
      }
    }
    if (have_batch) {
      write_started_ = Clock::now();
      asio::error_code ec;
      co_await transport_->write(in_flight_, ec);
      if (ec) {
        close("write failed: " + ec.message(), std::nullopt);
        finish();
        co_return;
      }
      const std::lock_guard lock(write_mutex_);
      in_flight_.clear();
      if (in_flight_.capacity() > kKeptBufferBytes) in_flight_.shrink_to_fit();
      continue;
    }
    if (state_ == State::Closing) {
      // Everything is out, BYE included: half-close and let the reader see the peer go.
      transport_->end_sending();
      co_return;
    }
    wake_writer_.expires_at(asio::steady_timer::time_point::max());
    asio::error_code ec;
    co_await wake_writer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

void Connection::flush() {
  // While the writer has a batch out, what is queued goes after it; a
  // closing connection is left to the writer, which says BYE last.
  if (!in_flight_.empty() || state_ == State::Closing || !socket_.is_open()) return;
  std::unique_lock lock(write_mutex_);
  if (outbox_.empty()) return;
  asio::error_code ec;
  const std::size_t n = transport_->write_now(outbox_, ec);
  if (ec && ec != asio::error::would_block) {
    lock.unlock();
    wake_writer_.cancel();  // the writer meets the error and closes
    return;
  }
  if (n == outbox_.size()) {
    outbox_.clear();
    if (outbox_.capacity() > kKeptBufferBytes) outbox_.shrink_to_fit();
    return;
  }
  outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(n));
  lock.unlock();
  wake_writer_.cancel();  // the rest waits until the socket takes it
}

std::size_t Connection::queued_bytes() const {
  const std::lock_guard lock(write_mutex_);
  return outbox_.size() + in_flight_.size();
}

// A round goes on as it was made on TCP; a WebSocket wraps each line in a
// message of its own first.
void Connection::write_broadcast(const BroadcastRound& round) {
  if (round.frames.empty()) return;
  if (transport_->frames_as_is()) {
    write_round(round.frames, round.line_ends);
    return;
  }
  BroadcastRound wrapped;
  wrapped.line_ends.reserve(round.line_ends.size());
  std::size_t line_start = 0;
  for (const std::size_t end : round.line_ends) {
    transport_->wrap_frame(std::span(round.frames).subspan(line_start, end - line_start), wrapped.frames);
    wrapped.line_ends.push_back(wrapped.frames.size());
    line_start = end;
  }
  write_round(wrapped.frames, wrapped.line_ends);
}

// A round goes straight into the socket when nothing else waits and the
// transport allows it; otherwise after what is queued, for the game thread's
// writer to finish. A peer that is behind gets the lines that fit its room
// and misses the rest.
void Connection::write_round(std::span<const std::uint8_t> frames, std::span<const std::size_t> line_ends) {
  std::unique_lock lock(write_mutex_);
  if (!write_open_ || frames.empty()) return;
  const std::size_t queued = outbox_.size() + in_flight_.size();
  const std::size_t room = queued < rules_.max_queued_bytes ? rules_.max_queued_bytes - queued : 0;
  std::size_t sent = 0;
  if (queued == 0 && native_socket_ >= 0) {
    const ssize_t n = ::send(native_socket_, frames.data(), frames.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // A failed send is left to the writer, which meets the error and closes.
    if (n > 0) sent = static_cast<std::size_t>(n);
    if (sent == frames.size()) return;
  }
  // Whole lines only: a line begun in the socket is finished, past the room if need be.
  std::size_t keep_end = sent;
  std::size_t kept_lines = 0;
  std::size_t line_start = 0;
  for (const std::size_t end : line_ends) {
    const bool begun = line_start < sent;
    if (!begun && end - sent > room) break;
    keep_end = std::max(keep_end, end);
    ++kept_lines;
    line_start = end;
  }
  if (keep_end > sent) {
    outbox_.insert(outbox_.end(), frames.begin() + static_cast<std::ptrdiff_t>(sent),
                   frames.begin() + static_cast<std::ptrdiff_t>(keep_end));
  }
  lock.unlock();
  if (keep_end > sent) wake_writer_soon();
  if (kept_lines < line_ends.size()) note_skipped_broadcast(line_ends.size() - kept_lines, queued);
}

void Connection::wake_writer_soon() {
  asio::post(executor_, [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->wake_writer_.cancel();
  });
}

void Connection::note_skipped_broadcast(std::size_t lines, std::size_t queued) {
  asio::post(executor_, [weak = weak_from_this(), lines, queued] {
    const auto self = weak.lock();
    if (!self) return;
    self->log_repeated("broadcasts skipped", "behind on reading: broadcast skipped (" + std::to_string(lines) +
                                                 " lines), " + std::to_string(queued) + " bytes queued");
  });
}

asio::awaitable<void> Connection::watch_loop([[maybe_unused]] std::shared_ptr<Connection> self) {
  while (socket_.is_open()) {
    // Counts of repeated lines come out every few seconds, even when the
    // repeats have stopped.
    deadline_timer_.expires_at(std::min(deadline(), repeated_.flush_due()));
    asio::error_code ec;
    co_await deadline_timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (!socket_.is_open()) co_return;
    if (Clock::now() >= deadline()) on_deadline();
  }
}

Connection::Clock::time_point Connection::deadline() const {
  switch (state_) {
    case State::AwaitingHello: return opened_at_ + rules_.hello_timeout;
    case State::Playing: return last_heard_ + rules_.idle_timeout;
    case State::Closing: return closing_since_ + rules_.close_linger;
  }
  return Clock::now();
}

void Connection::on_deadline() {
  switch (state_) {
    case State::AwaitingHello: close("no HELLO in time", ByeReason::Timeout); break;
    case State::Playing: close("silent for too long", ByeReason::Timeout); break;
    case State::Closing: finish(); break;
  }
}

void Connection::on_frame(const wire::Frame& frame) {
  if (state_ == State::Closing) {
    on_frame_while_draining(frame);
    return;
  }
  switch (static_cast<wire::Kind>(frame.kind)) {
    case wire::Kind::Hello:
      if (state_ == State::AwaitingHello && !hello_waiting_) {
        on_hello(frame.body);
      } else {
        reject("second HELLO");
      }
      return;
    case wire::Kind::Ping: on_ping(frame.body); return;
    case wire::Kind::Pong: return;
    case wire::Kind::Data: on_data(frame.body); return;
    case wire::Kind::Name: on_name(frame.body); return;
    case wire::Kind::Bye:
      close("peer said BYE" + (frame.body.empty() ? std::string() : " " + std::to_string(frame.body[0])), std::nullopt);
      return;
    case wire::Kind::Welcome: reject("WELCOME from a client"); return;
  }
  // Unknown kinds are skipped so newer clients can add frames.
}

// Reports and settings are applied; answers are not sent any more (the
// writer has said BYE), and nothing else matters now.
void Connection::on_frame_while_draining(const wire::Frame& frame) {
  if (!is_player()) return;
  switch (static_cast<wire::Kind>(frame.kind)) {
    case wire::Kind::Data: on_data(frame.body); return;
    case wire::Kind::Name: on_name(frame.body); return;
    default: return;
  }
}

void Connection::on_ping(std::span<const std::uint8_t> body) {
  const auto nonce = wire::decode_u64(body);
  if (!nonce) {
    reject("PING shorter than its nonce");
    return;
  }
  // Before HELLO nobody is known to be playing yet: a few PINGs are answered
  // (a client may measure the link), a stream of them is abuse.
  if (state_ == State::AwaitingHello && ++pings_before_hello_ > rules_.pings_before_hello) {
    reject("PING before HELLO beyond " + std::to_string(rules_.pings_before_hello));
    return;
  }
  send_frame(wire::Kind::Pong, wire::encode_u64(*nonce));
}

void Connection::on_hello(std::span<const std::uint8_t> body) {
  said_hello_ = true;
  const auto hello = wire::decode_hello(body);
  if (!hello) {
    close("malformed HELLO", ByeReason::BadHello);
    return;
  }
  hello_version_ = hello->version;
  const HelloDecision decision = host_.admit(*this, *hello);
  if (decision.verdict == HelloDecision::Verdict::Later) {
    hello_waiting_ = true;
    return;
  }
  complete_hello(decision);
}

void Connection::complete_hello(const HelloDecision& decision) {
  hello_waiting_ = false;
  if (state_ != State::AwaitingHello) return;
  using V = HelloDecision::Verdict;
  const auto welcome = [&](wire::WelcomeResult result) {
    const std::array<std::uint8_t, 1> body_bytes{static_cast<std::uint8_t>(result)};
    send_frame(wire::Kind::Welcome, body_bytes);
  };
  switch (decision.verdict) {
    case V::Accept:
      state_ = State::Playing;
      last_heard_ = Clock::now();
      deadline_timer_.cancel();  // the idle deadline replaces the HELLO one
      welcome(wire::WelcomeResult::Accepted);
      log("welcome, version " + std::to_string(hello_version_));
      return;
    case V::UpdateRequired:
      welcome(wire::WelcomeResult::UpdateRequired);
      close("update required: " + decision.problem, ByeReason::Normal);
      return;
    case V::ServerFull:
      welcome(wire::WelcomeResult::ServerFull);
      close("server full: " + decision.problem, ByeReason::Normal);
      return;
    case V::BadGuid: close("bad HELLO: " + decision.problem, ByeReason::BadHello); return;
    case V::Later: assert(false); return;
  }
}

void Connection::on_data(std::span<const std::uint8_t> body) {
  if (state_ == State::AwaitingHello) {
    close("protocol error: DATA before WELCOME", ByeReason::ProtocolError);
    return;
  }
  if (body.empty() || body.size() > wire::kMaxMessage) {
    reject("DATA of " + std::to_string(body.size()) + " bytes, allowed 1 to " + std::to_string(wire::kMaxMessage));
    return;
  }
  host_.deliver(*this, body);
}

void Connection::on_name(std::span<const std::uint8_t> body) {
  if (state_ == State::AwaitingHello) {
    reject("NAME before WELCOME");
    return;
  }
  const auto nickname = wire::decode_name(body);
  if (!nickname) {
    reject("malformed NAME");
    return;
  }
  host_.rename(*this, *nickname);
}

void Connection::reject(std::string_view why) {
  ++rejected_;
  log_repeated("rejected messages", "rejected message (" + std::to_string(rejected_) + " of " +
                                        std::to_string(rules_.max_rejected_messages) + "): " + std::string(why));
  if (rejected_ < rules_.max_rejected_messages) return;
  drain_input_ = false;
  reading_stopped_ = true;  // what it sends next would only be dropped
  close("too many rejected messages", ByeReason::TooManyRejected);
}

void Connection::send_data(std::span<const std::uint8_t> message) {
  assert(!message.empty() && message.size() <= wire::kMaxMessage);
  send_frame(wire::Kind::Data, message);
}

bool Connection::writer_stalled() const {
  return !in_flight_.empty() && Clock::now() - write_started_ >= rules_.write_stall;
}

void Connection::send_frame(wire::Kind kind, std::span<const std::uint8_t> body) {
  if (state_ == State::Closing || !socket_.is_open()) return;
  const std::size_t queued = queued_bytes();
  // An answer is queued past the limit up to a hard one; a peer whose
  // writes do not go through at all is not reading.
  if (queued > rules_.max_queued_bytes && (writer_stalled() || queued > kHardLimitFactor * rules_.max_queued_bytes)) {
    close("not reading: " + std::to_string(queued) + " bytes queued", std::nullopt);
    finish();
    return;
  }
  enqueue(kind, body);
  if (!reading_batch_) flush();
}

void Connection::enqueue(wire::Kind kind, std::span<const std::uint8_t> body) {
  const std::lock_guard lock(write_mutex_);
  const bool fits = transport_->append_frame(outbox_, kind, body);
  assert(fits);
  (void)fits;
}

void Connection::close(std::string_view why, std::optional<ByeReason> bye) {
  if (state_ == State::Closing) return;
  state_ = State::Closing;
  drain_input_ = bye == ByeReason::Shutdown;
  {
    // No round goes after the BYE.
    const std::lock_guard lock(write_mutex_);
    write_open_ = false;
  }
  // Before its handshakes are done a transport carries no frames at all.
  if (socket_.is_open() && transport_->ready()) {
    if (bye) {
      const std::array<std::uint8_t, 1> reason{static_cast<std::uint8_t>(*bye)};
      enqueue(wire::Kind::Bye, reason);
    }
    const std::lock_guard lock(write_mutex_);
    transport_->append_goodbye(bye, outbox_);
  }
  closing_since_ = Clock::now();
  close_reason_ = why;
  log("closing: " + std::string(why));
  wake_writer_.cancel();
  deadline_timer_.cancel();
  if (!host_told_) {
    host_told_ = true;
    host_.closed(*this);
  }
}

void Connection::drop(std::string_view why) {
  close(why, std::nullopt);
  finish();
}

void Connection::finish() {
  if (!socket_.is_open()) return;
  // The broadcast writer must not send on a descriptor that may be reused.
  std::unique_lock lock(write_mutex_);
  write_open_ = false;
  asio::error_code ignored;
  socket_.close(ignored);
  std::vector<std::uint8_t>().swap(outbox_);
  lock.unlock();
  wake_writer_.cancel();
  deadline_timer_.cancel();
  repeated_.flush();
  log("closed");
}

}  // namespace poromina::server
