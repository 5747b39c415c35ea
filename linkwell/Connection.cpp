/*
 * Runs one TCP connection to the server as asio coroutines, from name lookup through the WELCOME
 * exchange to a single on_closed report. run waits for the predecessor, connects and starts a read
 * loop and a write loop, while a watch loop enforces the deadline of the current phase. Callers
 * put frames into the shared outbox and post the rest of the work to the io_context, where the
 * phase and closed_ change. A coroutine that resumes from a wait must test closed_ before it goes
 * on, since close can run meanwhile.
 */
#include "linkwell/Connection.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "linkwell/LinkBounds.h"
#include "linkwell/Log.h"
#include "linkwell/PeerEndText.h"
#include "serverlink/native_link/linkwell.h"

namespace linkwell {
namespace {

using Clock = std::chrono::steady_clock;
// A timer set to this does not expire in practice, so only a cancel ends a wait on it; that turns
// a timer into a signal.
constexpr Clock::time_point kNever = Clock::time_point::max();
constexpr std::array<std::uint8_t, 1> kByeNormal{0};

// Makes an awaited operation store its failure in ec instead of throwing, so a cancelled wait
// resumes normally and the caller decides what it means.
auto into(asio::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

}  // namespace

Connection::Connection(asio::io_context& io, ConnectionEvents& events, ConnectionTag tag,
                       Target target, Timeouts timeouts, std::shared_ptr<Connection> previous)
    : io_(io),
      events_(events),
      tag_(tag),
      target_(std::move(target)),
      timeouts_(timeouts),
      previous_(std::move(previous)),
      resolver_(io),
      socket_(io),
      wake_timer_(io),
      watchdog_timer_(io),
      closed_signal_(io, kNever),
      resume_signal_(io, kNever) {}

// Detached means nobody receives a result, so each loop has to report its own end through close or
// end_by_peer.
template <typename Member>
void Connection::spawn(Member member) {
  // The lambda, and with it `self`, lives in the coroutine's frame until it ends.
  asio::co_spawn(
      io_, [self = shared_from_this(), member]() { return ((*self).*member)(); }, asio::detached);
}

// asio::post does not run the handler inside this call, so the member runs later on the
// io_context, and the captured pointer keeps the object alive until then.
void Connection::post_to_self(void (Connection::*member)()) {
  asio::post(io_, [self = shared_from_this(), member]() { ((*self).*member)(); });
}

void Connection::launch() {
  asio::post(io_, [self = shared_from_this()]() { self->spawn(&Connection::run); });
}

// Posts no wake-up, unlike the other queue functions: the write loop takes from the outbox before
// its first wait and finds the hello there.
void Connection::queue_hello(const wire::Hello& hello) {
  outbox_.append(wire::Kind::Hello, wire::encode_hello(hello));
}

// The message must hold between 1 and kMaxMessage bytes. The limit check is posted because it may
// close the connection, which belongs on the io_context.
void Connection::queue_data(std::span<const std::uint8_t> message) {
  assert(!message.empty() && message.size() <= wire::kMaxMessage);
  if (outbox_.append(wire::Kind::Data, message)) post_to_self(&Connection::wake_writer);
  if (outbox_.over_limit()) post_to_self(&Connection::check_outbox);
}

void Connection::queue_ping() {
  const std::uint64_t nonce = next_nonce_++;
  // The nonce goes along a second time beside the encoded body, so that the batch can list it for
  // stamp_pings.
  if (outbox_.append(wire::Kind::Ping, wire::encode_u64(nonce), nonce)) {
    post_to_self(&Connection::wake_writer);
  }
}

void Connection::queue_name(const std::string& nickname) {
  if (outbox_.append(wire::Kind::Name, wire::encode_name(nickname))) {
    post_to_self(&Connection::wake_writer);
  }
}

void Connection::request_stop() {
  // The flag is set before the post, so frame handling that runs ahead of the posted begin_stop
  // already sees the stop through catch_up_on_stop. begin_stop may therefore run twice; the second
  // run finds Stopping or a closed connection and does nothing.
  stop_asked_.store(true, std::memory_order_release);
  post_to_self(&Connection::begin_stop);
}

void Connection::catch_up_on_stop() {
  if (stop_asked_.load(std::memory_order_acquire)) begin_stop();
}

// Posted, so a resume asked for while on_message is still running takes effect after handle_data
// has set the pause, and is not overwritten by it.
void Connection::resume_reading() { post_to_self(&Connection::on_resume_reading); }

void Connection::on_resume_reading() {
  reading_paused_ = false;
  resume_signal_.cancel();
}

asio::awaitable<void> Connection::wait_until_resumed() {
  // The flag is tested before each wait because a cancel reaches only a wait already under way.
  // close cancels the signal too, and closed_ then ends the loop.
  while (reading_paused_ && !closed_) {
    resume_signal_.expires_at(kNever);
    asio::error_code ec;
    co_await resume_signal_.async_wait(into(ec));
  }
}

// What we owe the server has piled up because it does not take it.
void Connection::check_outbox() {
  // Tested again because the writer may have drained the outbox between the post and this call.
  if (closed_ || !outbox_.over_limit()) return;
  end_by_peer("the server does not read what the link sends");
}

asio::awaitable<void> Connection::run() {
  if (previous_) {
    co_await previous_->wait_closed();
    previous_.reset();
  }
  if (closed_) co_return;
  // A stop that came while the predecessor was closing was only noted; it is carried out here, so
  // this connection's report follows the predecessor's.
  if (stop_requested_) {
    close(std::nullopt);
    co_return;
  }
  // The phase is set before the watch loop starts, so its first deadline is the connect timeout.
  // That one span covers the name lookup and the attempts on all endpoints together.
  enter(Phase::Connecting);
  spawn(&Connection::watch_loop);

  asio::error_code ec;
  const auto endpoints = co_await resolver_.async_resolve(
      target_.host, target_.port, asio::ip::resolver_base::numeric_service, into(ec));
  // Tested before ec, because close cancels the lookup and the resulting error is not a problem to
  // log.
  if (closed_) co_return;
  if (ec) {
    log_problem(tag_.slot, "cannot resolve " + target_.host + ": " + ec.message());
    close(LINKWELL_INFO_CANNOT_CONNECT);
    co_return;
  }
  co_await asio::async_connect(socket_, endpoints, into(ec));
  if (closed_) co_return;
  if (ec) {
    log_problem(tag_.slot, "cannot connect to " + target_.host + ":" + target_.port + ": " +
                               ec.message());
    close(LINKWELL_INFO_CANNOT_CONNECT);
    co_return;
  }
  // Game messages are small and wait for answers: do not hold them back.
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);

  if (!events_.on_tcp_up(tag_)) {
    close(std::nullopt);
    co_return;
  }
  // Idle pings count from the last send and silence from the last frame, so both need a start
  // before anything has been sent or received.
  last_send_ = last_frame_ = Clock::now();
  // Must precede the loops: wait_for_work asserts a live phase.
  enter(Phase::AwaitingWelcome);
  spawn(&Connection::write_loop);
  spawn(&Connection::read_loop);
}

asio::awaitable<void> Connection::read_loop() {
  std::array<std::uint8_t, 4096> chunk{};
  wire::FrameReader reader;
  wire::Frame frame;
  for (;;) {
    asio::error_code ec;
    const std::size_t got = co_await socket_.async_read_some(asio::buffer(chunk), into(ec));
    if (closed_) co_return;
    if (ec) {
      // An end of stream is worth a log line only while the connection is in use; after a refusal
      // or our own BYE it is expected.
      const bool live = phase_ == Phase::AwaitingWelcome || phase_ == Phase::Authenticated;
      if (ec == asio::error::eof && live) log_problem(tag_.slot, "the server closed the connection");
      end_by_peer(ec == asio::error::eof ? std::nullopt : std::optional(ec.message()));
      co_return;
    }
    reader.feed(std::span<const std::uint8_t>(chunk.data(), got));
    for (;;) {
      const wire::FrameReader::Status status = reader.next(frame);
      if (status == wire::FrameReader::Status::NeedMore) break;
      if (status == wire::FrameReader::Status::Error) {
        end_by_peer("frame length out of range");
        co_return;
      }
      handle_frame(frame);
      if (closed_) co_return;
      // The rest of what was read stays in `reader` meanwhile: nothing is lost,
      // and TCP slows the server down.
      if (reading_paused_) co_await wait_until_resumed();
      if (closed_) co_return;
    }
  }
}

asio::awaitable<void> Connection::write_loop() {
  Outbox::Batch batch;
  while (!closed_ && phase_ != Phase::Rejected) {
    outbox_.take(batch);
    // An appender may have written to the lent socket itself, and that counts as sending. With an
    // idle time of 10 s and a last send at 0, a direct write at 7 moves the next ping from 10 to
    // 17.
    last_send_ = std::max(last_send_, batch.written_directly_at);
    if (batch.bytes.empty()) {
      if (phase_ == Phase::Stopping) break;  // the BYE is out
      co_await wait_for_work();
      continue;
    }
    stamp_pings(batch);
    asio::error_code ec;
    co_await asio::async_write(socket_, asio::buffer(batch.bytes), into(ec));
    if (closed_) co_return;
    if (ec) {
      end_by_peer(ec.message());
      co_return;
    }
    last_send_ = Clock::now();
  }
  if (!closed_ && phase_ == Phase::Stopping) {
    // Our FIN follows the BYE; the reader waits for the server's.
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    stopping_side_done(writer_done_);
  }
}

asio::awaitable<void> Connection::wait_for_work() {
  assert(phase_ == Phase::AwaitingWelcome || phase_ == Phase::Authenticated);
  const Clock::time_point idle_at = last_send_ + timeouts_.idle_ping;
  // The ping is appended without waiting; the write loop then takes it in its next round.
  if (Clock::now() >= idle_at) {
    append_ping();
    co_return;
  }
  if (!outbox_.lend_socket(socket_.native_handle())) co_return;  // work came meanwhile
  wake_timer_.expires_at(idle_at);
  asio::error_code ec;
  co_await wake_timer_.async_wait(into(ec));
}

asio::awaitable<void> Connection::watch_loop() {
  while (!closed_) {
    // Frames move the silence deadline without waking this timer. With a silence limit of 30 s and
    // frames at 0 and 20, it wakes at 30, finds the deadline at 50 and sleeps again.
    const Clock::time_point deadline = next_deadline();
    watchdog_timer_.expires_at(deadline);
    asio::error_code ec;
    co_await watchdog_timer_.async_wait(into(ec));
    // A cancel or a moved deadline only means: look again.
    if (!closed_ && !ec && deadline == next_deadline() && Clock::now() >= deadline) on_deadline();
  }
}

asio::awaitable<void> Connection::wait_closed() {
  // Without this test, a wait begun after close would have missed the cancel and would not end.
  if (closed_) co_return;
  asio::error_code ec;
  co_await closed_signal_.async_wait(into(ec));
}

void Connection::begin_stop() {
  if (closed_) return;
  switch (phase_) {
    case Phase::Waiting:
      stop_requested_ = true;
      return;
    case Phase::Connecting:
      close(std::nullopt);
      return;
    case Phase::AwaitingWelcome:
    case Phase::Authenticated:
      // Entered before the BYE is appended, because enter ends direct writing and leaves the BYE
      // to the write loop.
      enter(Phase::Stopping);  // the writer sends the BYE, after all that is queued
      outbox_.append(wire::Kind::Bye, kByeNormal);
      return;
    case Phase::Rejected:
    case Phase::Stopping:
      return;
  }
}

void Connection::enter(Phase phase) {
  if (phase != Phase::AwaitingWelcome && phase != Phase::Authenticated) outbox_.end_direct();
  phase_ = phase;
  phase_since_ = Clock::now();
  watchdog_timer_.cancel();  // the deadline depends on the phase
  wake_writer();             // so does what the writer does
}

void Connection::handle_frame(wire::Frame& frame) {
  // A stop already requested takes effect before this frame, so its message no longer reaches the
  // client.
  catch_up_on_stop();
  last_frame_ = Clock::now();
  // After a silence report the watchdog sleeps without a deadline, so it must be woken to guard
  // against the next silence.
  if (silence_reported_) {
    silence_reported_ = false;
    watchdog_timer_.cancel();
  }
  const auto kind = static_cast<wire::Kind>(frame.kind);
  if (phase_ == Phase::Rejected || phase_ == Phase::Stopping) {
    if (kind == wire::Kind::Bye) end_by_peer(std::nullopt);
    return;  // on the way out: nothing more reaches the client
  }
  switch (kind) {
    case wire::Kind::Welcome: handle_welcome(frame); return;
    case wire::Kind::Ping: handle_ping(frame); return;
    case wire::Kind::Pong: handle_pong(frame); return;
    case wire::Kind::Data: handle_data(frame); return;
    case wire::Kind::Bye:
      log_problem(tag_.slot, bye_text(frame.body));
      events_.on_server_bye(tag_, frame.body.empty() ? 0 : frame.body.front());
      end_by_peer(std::nullopt);
      return;
    case wire::Kind::Hello:
    case wire::Kind::Name:
      log_problem(tag_.slot, "client-only frame from the server skipped");
      return;
  }
  // Kinds of later protocol versions are skipped.
}

void Connection::handle_welcome(const wire::Frame& frame) {
  if (phase_ != Phase::AwaitingWelcome) {
    log_problem(tag_.slot, "repeated WELCOME skipped");
    return;
  }
  // The range is checked before the cast, so result holds no value above ServerFull.
  if (frame.body.empty() || frame.body[0] > static_cast<std::uint8_t>(wire::WelcomeResult::ServerFull)) {
    end_by_peer("malformed WELCOME");
    return;
  }
  const auto result = static_cast<wire::WelcomeResult>(frame.body[0]);
  if (result != wire::WelcomeResult::Accepted) log_problem(tag_.slot, welcome_refusal_text(result));
  events_.on_welcome(tag_, result);
  // A refused connection stays open for the server to close, for at most close_grace. It then
  // closes without a code, since on_welcome has already delivered the result.
  enter(result == wire::WelcomeResult::Accepted ? Phase::Authenticated : Phase::Rejected);
}

void Connection::handle_data(wire::Frame& frame) {
  if (phase_ != Phase::Authenticated) {
    end_by_peer("DATA before WELCOME");
    return;
  }
  if (frame.body.empty() || frame.body.size() > wire::kMaxMessage) {
    log_problem(tag_.slot, "DATA of " + std::to_string(frame.body.size()) + " bytes dropped");
    return;
  }
  // A false return stops the read loop after this frame until resume_reading is called.
  if (!events_.on_message(tag_, std::move(frame.body))) reading_paused_ = true;
}

void Connection::handle_ping(const wire::Frame& frame) {
  const std::optional<std::uint64_t> nonce = wire::decode_u64(frame.body);
  if (!nonce) {
    log_problem(tag_.slot, "malformed PING skipped");
    return;
  }
  if (outbox_.append(wire::Kind::Pong, wire::encode_u64(*nonce))) wake_writer();
  // A server that sends pings but reads no answers makes the PONGs pile up, so the limit is
  // checked here as well.
  check_outbox();
}

void Connection::handle_pong(const wire::Frame& frame) {
  const std::optional<std::uint64_t> nonce = wire::decode_u64(frame.body);
  if (!nonce) {
    log_problem(tag_.slot, "malformed PONG skipped");
    return;
  }
  for (auto it = pings_in_flight_.begin(); it != pings_in_flight_.end(); ++it) {
    if (it->first != *nonce) continue;
    const auto sample = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - it->second);
    // With pings 4, 5 and 6 in flight, a PONG for 5 samples 5, drops 4 and 5 and keeps 6. A nonce
    // not in the list gives no sample.
    pings_in_flight_.erase(pings_in_flight_.begin(), it + 1);  // older ones lost their answer
    events_.on_rtt_sample(tag_, sample);
    return;
  }
}

// Called just before the write, so the round trip excludes the time spent in the outbox and the
// entry exists before its PONG can arrive. Beyond kMaxPingsInFlight the oldest entry is dropped.
void Connection::stamp_pings(const Outbox::Batch& batch) {
  const Clock::time_point now = Clock::now();
  for (const std::uint64_t nonce : batch.ping_nonces) {
    pings_in_flight_.emplace_back(nonce, now);
    if (pings_in_flight_.size() > kMaxPingsInFlight) pings_in_flight_.pop_front();
  }
}

void Connection::append_ping() {
  const std::uint64_t nonce = next_nonce_++;
  outbox_.append(wire::Kind::Ping, wire::encode_u64(nonce), nonce);
}

Connection::Clock::time_point Connection::next_deadline() const {
  switch (phase_) {
    case Phase::Waiting: return kNever;
    case Phase::Connecting: return phase_since_ + timeouts_.connect;
    case Phase::AwaitingWelcome: return phase_since_ + timeouts_.welcome;
    case Phase::Authenticated: return silence_reported_ ? kNever : last_frame_ + timeouts_.silence;
    case Phase::Rejected:
    case Phase::Stopping: return phase_since_ + timeouts_.close_grace;
  }
  return kNever;
}

void Connection::on_deadline() {
  switch (phase_) {
    case Phase::Waiting: return;
    case Phase::Connecting:
      log_problem(tag_.slot, "no connection to " + target_.host + ":" + target_.port + " in time");
      close(LINKWELL_INFO_CANNOT_CONNECT);
      return;
    case Phase::AwaitingWelcome:
      log_problem(tag_.slot, "no WELCOME in time");
      close(LINKWELL_INFO_CANNOT_CONNECT);
      return;
    case Phase::Authenticated:
      // Silence is reported once and leaves the connection open; the next frame clears the mark.
      silence_reported_ = true;
      events_.on_silence(tag_);
      return;
    case Phase::Rejected:
    case Phase::Stopping:
      close(std::nullopt);  // the server did not close: we do
      return;
  }
}

// An empty problem means an orderly end. Catching up first turns a stop already requested into
// Stopping, so the end is not reported as a lost connection.
void Connection::end_by_peer(std::optional<std::string> problem) {
  catch_up_on_stop();
  if (problem && (phase_ == Phase::AwaitingWelcome || phase_ == Phase::Authenticated)) {
    log_problem(tag_.slot, *problem);
  }
  switch (phase_) {
    case Phase::AwaitingWelcome: close(LINKWELL_INFO_CANNOT_CONNECT); return;
    case Phase::Authenticated: close(LINKWELL_INFO_D_CONNECTED); return;
    case Phase::Stopping:
      // A server that says goodbye while our last messages are still being
      // written would otherwise lose them.
      if (problem) {
        close(std::nullopt);
      } else {
        stopping_side_done(peer_done_);
      }
      return;
    case Phase::Waiting:
    case Phase::Connecting:
    case Phase::Rejected: close(std::nullopt); return;
  }
}

// Either side may finish first; the connection closes when both have, or at the close_grace
// deadline.
void Connection::stopping_side_done(bool& side) {
  side = true;
  if (writer_done_ && peer_done_) close(std::nullopt);
}

void Connection::close(std::optional<std::int32_t> code) {
  if (closed_) return;
  // Set before the cancels, so that each coroutine they wake finds the connection closed. Later
  // calls return above, which keeps the first code and a single report.
  closed_ = true;
  outbox_.end_direct();  // no appender may write to the socket's number once it is closed
  asio::error_code ignored;
  resolver_.cancel();
  socket_.close(ignored);
  wake_timer_.cancel();
  watchdog_timer_.cancel();
  resume_signal_.cancel();
  events_.on_closed(tag_, code);
  closed_signal_.cancel();  // after the report, so a successor's codes come later
}

}  // namespace linkwell
