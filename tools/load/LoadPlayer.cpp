#include "tools/load/LoadPlayer.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

namespace poromina::load {
namespace wire = linkwell::wire;
namespace {

constexpr std::int32_t kClientVersion = 11;
constexpr auto kWelcomeTimeout = std::chrono::seconds(10);
constexpr auto kAnswerGrace = std::chrono::seconds(3);
constexpr auto kCloseGrace = std::chrono::seconds(1);

// Client message codes.
constexpr std::int16_t kPrefectureSet = 101;
constexpr std::int16_t kCountrySet = 102;
constexpr std::int16_t kPopulation = 103;
constexpr std::int16_t kExtermination = 104;
constexpr std::int16_t kRanking = 105;
constexpr std::int16_t kSendChat = 108;
constexpr std::int16_t kLoginNum = 109;
constexpr std::int16_t kRequestChat = 110;
constexpr std::int16_t kPeripheral = 2;

// Put in a chat line's text before the time it was said.
constexpr std::string_view kSaidAt = " said at ";

std::int64_t monotonic_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Server message codes.
constexpr std::int16_t kScPopulation = 101;
// The two directions number their messages apart: 102 is a ranking answer here, but sets the
// country when the client sends it.
constexpr std::int16_t kScRanking = 102;
constexpr std::int16_t kScSendChat = 105;
constexpr std::int16_t kScLoginNum = 106;

// Builds a message body with its numbers in little-endian order, so 260 becomes the bytes 04 01.
class Message {
 public:
  Message& i16(std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    bytes_.push_back(static_cast<std::uint8_t>(u & 0xff));
    bytes_.push_back(static_cast<std::uint8_t>(u >> 8));
    return *this;
  }
  // Appends the bare characters, so the caller must write the length first where the message needs
  // one.
  Message& text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  // The span points into this object and is valid only while it lives; a temporary Message lasts
  // until the send call it is passed to has returned.
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads without a bounds check, so the caller must know that m holds at least at + 2 bytes.
std::uint16_t u16_at(std::span<const std::uint8_t> m, std::size_t at) {
  return static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
}

}  // namespace

LoadPlayer::LoadPlayer(asio::io_context& io, PlayerPlan plan, LoadStats& stats)
    : socket_(io), timer_(io), wake_writer_(io), plan_(std::move(plan)), stats_(stats), random_(plan_.seed) {}

// The player must be owned by a shared_ptr. Each coroutine holds its own copy, which keeps the
// player alive until the last of them ends.
void LoadPlayer::start() { asio::co_spawn(socket_.get_executor(), run(shared_from_this()), asio::detached); }

// Ends at the given time or as soon as timer_ is cancelled. A true result therefore means that the
// connection is not lost, not that the time has come.
asio::awaitable<bool> LoadPlayer::wait_until(SteadyTime when) {
  timer_.expires_at(when);
  asio::error_code ec;
  co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return !lost_;
}

// Calls done after a failed connect or a refusal as well as after a full run, so whoever counts
// finished players is not left waiting.
asio::awaitable<void> LoadPlayer::run(std::shared_ptr<LoadPlayer> self) {
  co_await connect_and_play(self);
  if (plan_.done) plan_.done();
}

asio::awaitable<void> LoadPlayer::connect_and_play(std::shared_ptr<LoadPlayer> self) {
  co_await wait_until(plan_.connect_at);
  asio::error_code ec;
  if (plan_.source) {
    // Each source address has its own ports: one address's 28,000 would bound the run.
    socket_.open(plan_.server.protocol(), ec);
    if (!ec) socket_.bind(asio::ip::tcp::endpoint(*plan_.source, 0), ec);
  }
  if (!ec) co_await socket_.async_connect(plan_.server, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    ++stats_.connect_failures;
    co_return;
  }
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  asio::co_spawn(socket_.get_executor(), read_loop(self), asio::detached);
  asio::co_spawn(socket_.get_executor(), write_loop(self), asio::detached);
  send_frame(wire::Kind::Hello, wire::encode_hello(wire::Hello{kClientVersion, fresh_guid(), plan_.nickname}));
  co_await wait_until(std::chrono::steady_clock::now() + kWelcomeTimeout);
  if (!welcomed_) {
    if (!lost_) ++stats_.refused;
    lost_ = true;
    socket_.close(ec);
    wake_writer_.cancel();
    co_return;
  }
  ++stats_.connected;
  stats_.connect_seconds = std::max(
      stats_.connect_seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - plan_.origin).count());
  co_await play();
  co_await leave();
}

// plan_.period must be above zero, because the random phase is taken modulo its count.
asio::awaitable<void> LoadPlayer::play() {
  const auto prefecture = static_cast<std::int16_t>(1 + random_() % 47);
  send_plain(Message().i16(kPrefectureSet).i16(prefecture).bytes());
  send_plain(Message().i16(kCountrySet).i16(1).bytes());
  send_plain(Message().i16(kRequestChat).bytes());
  // A random phase, so the players' periods do not line up.
  SteadyTime next = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(random_() % static_cast<std::uint64_t>(plan_.period.count()));
  // Each time is reckoned from the previous planned one, not from now, so delays do not add up: a
  // phase of 2 s and a period of 5 s give 2, 7 and 12 s even when one wake-up is late.
  while (next < plan_.stop_at) {
    if (!co_await wait_until(next)) co_return;
    one_period();
    next += plan_.period;
  }
  co_await wait_until(plan_.stop_at);
}

void LoadPlayer::one_period() {
  const auto kills = static_cast<std::int16_t>(1 + random_() % 10);
  send_request(RequestKind::KillReport, Message().i16(kExtermination).i16(kills).i16(13).i16(1).bytes());
  stats_.kills_sent += static_cast<std::uint64_t>(kills);
  send_request(RequestKind::Population, Message().i16(kPopulation).bytes());
  send_request(RequestKind::LoginCount, Message().i16(kLoginNum).bytes());
  if (chance(plan_.ranking_every)) send_request(RequestKind::Ranking, Message().i16(kRanking).i16(kPeripheral).bytes());
  if (chance(plan_.chat_every)) {
    // The said time in the text lets every receiver time the line's way to it
    // (the monotonic clock is the same for every process on the machine).
    std::string text = "load line ";
    text += std::to_string(++chats_sent_);
    text += kSaidAt;
    text += std::to_string(monotonic_us());
    send_request(RequestKind::Chat,
                 Message().i16(kSendChat).i16(static_cast<std::int16_t>(text.size())).text(text).bytes());
  }
}

// Waits a little for open answers, says BYE and closes.
asio::awaitable<void> LoadPlayer::leave() {
  if (lost_) co_return;
  // From here on a BYE or a close by the server is expected and no longer counted as a disconnect.
  leaving_ = true;
  const SteadyTime give_up = std::chrono::steady_clock::now() + kAnswerGrace;
  // Looks again every 20 ms, as an answer does not wake the timer.
  while (open_requests() > 0 && std::chrono::steady_clock::now() < give_up) {
    if (!co_await wait_until(std::min(give_up, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)))) {
      break;
    }
  }
  // Requests still open are counted even when the connection dropped during the wait.
  stats_.unanswered += open_requests();
  if (lost_) co_return;
  const std::array<std::uint8_t, 1> normal{0};
  send_frame(wire::Kind::Bye, normal);
  // The reader cancels the timer when the server closes, so this can end well before the full
  // second.
  co_await wait_until(std::chrono::steady_clock::now() + kCloseGrace);
  asio::error_code ignored;
  // Closing ends the reader, and the cancel below wakes a sleeping writer so that it sees the
  // closed socket and releases the player.
  socket_.close(ignored);
  wake_writer_.cancel();
}

asio::awaitable<void> LoadPlayer::read_loop(std::shared_ptr<LoadPlayer>) {
  std::array<std::uint8_t, 2048> buffer{};
  wire::Frame frame;
  for (;;) {
    asio::error_code ec;
    const std::size_t n =
        co_await socket_.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (!leaving_ && !lost_) lost();
      break;
    }
    frames_.feed(std::span<const std::uint8_t>(buffer.data(), n));
    // One read can bring several frames or only part of one, so everything complete is handled
    // before reading on.
    for (;;) {
      const auto status = frames_.next(frame);
      if (status == wire::FrameReader::Status::NeedMore) break;
      if (status == wire::FrameReader::Status::Error) {
        ++stats_.bad_frames;
        lost();
        co_return;
      }
      on_frame(frame);
    }
  }
  reader_done_ = true;
  // Wakes the timeline, which may be waiting for an answer or for the server to close.
  timer_.cancel();
}

asio::awaitable<void> LoadPlayer::write_loop(std::shared_ptr<LoadPlayer>) {
  std::vector<std::uint8_t> in_flight;
  while (socket_.is_open()) {
    if (outgoing_.empty()) {
      // With no expiry in reach, only a cancel ends this sleep. Nothing suspends between the check
      // for an empty queue and the wait, so a frame queued in between cannot be missed.
      wake_writer_.expires_at(SteadyTime::max());
      asio::error_code ignored;
      co_await wake_writer_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
      continue;
    }
    // The buffer being written must not change until the write completes, so new frames gather in
    // the other one. A cancel sent meanwhile wakes nobody, but the loop checks the queue again
    // afterwards.
    in_flight.swap(outgoing_);
    outgoing_.clear();
    asio::error_code ec;
    co_await asio::async_write(socket_, asio::buffer(in_flight), asio::redirect_error(asio::use_awaitable, ec));
    in_flight.clear();
    if (ec) {
      if (!leaving_ && !lost_) lost();
      co_return;
    }
  }
}

void LoadPlayer::on_frame(const wire::Frame& frame) {
  switch (static_cast<wire::Kind>(frame.kind)) {
    case wire::Kind::Welcome:
      // Only a first byte of 0 is a welcome; an empty body counts as a refusal.
      if (!frame.body.empty() && frame.body[0] == 0) {
        welcomed_ = true;
      } else if (!refused_) {
        refused_ = true;
        ++stats_.refused;
        // Set directly instead of through lost(), which would count the refusal as a disconnect
        // too. The woken timeline then closes the socket.
        lost_ = true;
      }
      timer_.cancel();
      return;
    case wire::Kind::Ping:
      if (const auto nonce = wire::decode_u64(frame.body)) {
        send_frame(wire::Kind::Pong, wire::encode_u64(*nonce));
        ++stats_.pings_answered;
      }
      return;
    case wire::Kind::Data: on_data(frame.body); return;
    case wire::Kind::Bye:
      if (!leaving_ && !refused_) lost();
      return;
    default: return;
  }
}

void LoadPlayer::on_data(std::span<const std::uint8_t> m) {
  if (m.size() < 2) {
    ++stats_.bad_frames;
    return;
  }
  switch (static_cast<std::int16_t>(u16_at(m, 0))) {
    case kScPopulation:
      check_forward(m);
      answered(RequestKind::Population);
      return;
    case kScLoginNum: answered(RequestKind::LoginCount); return;
    case kScRanking: answered(RequestKind::Ranking); return;
    case kScSendChat: {
      ++stats_.chat_received;
      time_arrival(m);
      // Our own line comes back like everyone else's; tell it by the name.
      if (m.size() >= 4) {
        const std::size_t name_length = u16_at(m, 2);
        const bool mine = m.size() >= 4 + name_length &&
                          std::string(m.begin() + 4, m.begin() + 4 + static_cast<std::ptrdiff_t>(name_length)) ==
                              plan_.nickname;
        if (mine && !open_[static_cast<std::size_t>(RequestKind::Chat)].empty()) answered(RequestKind::Chat);
      }
      return;
    }
    default: return;  // information and the like: not asked for here
  }
}

// SC_SEND_CHAT: code, name length (u16), name, rank (u32), text length
// (u16), text, stamp length (u16), stamp.
void LoadPlayer::time_arrival(std::span<const std::uint8_t> m) {
  if (std::chrono::steady_clock::now() < plan_.measure_from || m.size() < 4) return;
  const std::size_t name_length = u16_at(m, 2);
  // Ten bytes surround the name: code 2, name length 2, rank 4, text length 2. With a name of 4
  // bytes the text length stands at 12 and the text begins at 14.
  if (m.size() < 10 + name_length) return;
  const std::size_t text_length = u16_at(m, 8 + name_length);
  if (m.size() < 10 + name_length + text_length) return;
  const std::string_view text(reinterpret_cast<const char*>(m.data()) + 10 + name_length, text_length);
  const auto at = text.rfind(kSaidAt);
  if (at == std::string_view::npos) return;
  const auto digits = text.substr(at + kSaidAt.size());
  std::int64_t said = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), said).ec != std::errc()) return;
  const std::int64_t waited = monotonic_us() - said;
  // A negative time would turn into a huge unsigned one, so the line is left out.
  if (waited < 0) return;
  stats_.chat_arrival_us.push_back(
      static_cast<std::uint32_t>(std::min<std::int64_t>(waited, std::numeric_limits<std::uint32_t>::max())));
}

// population (u64 at 2), total, rank, lap (i16 at 18): a shown world only moves forward.
void LoadPlayer::check_forward(std::span<const std::uint8_t> m) {
  if (m.size() < 20) return;
  std::uint64_t population = 0;
  for (std::size_t i = 0; i < 8; ++i) population |= static_cast<std::uint64_t>(m[2 + i]) << (8 * i);
  const auto lap = static_cast<std::int16_t>(u16_at(m, 18));
  if (lap < last_lap_ || (lap == last_lap_ && population > last_population_)) ++stats_.steps_back;
  last_lap_ = lap;
  last_population_ = population;
}

// Answers carry no request number here, so each is matched to the oldest open request of its kind.
// This relies on the server answering one kind in order.
void LoadPlayer::answered(RequestKind kind) {
  auto& open = open_[static_cast<std::size_t>(kind)];
  if (open.empty()) {
    ++stats_.bad_frames;
    return;
  }
  const Open request = open.front();
  open.pop_front();
  KindStats& k = stats_.of(kind);
  ++k.answered;
  // The sending time decides, so an answer that arrives after the window still counts if its
  // request went out within it.
  if (request.in_window) {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - request.sent);
    k.latency_us.push_back(static_cast<std::uint32_t>(std::min<std::int64_t>(us.count(), UINT32_MAX)));
  }
}

// Counts the disconnect once, however many coroutines notice it, since lost_ is set before
// anything is woken.
void LoadPlayer::lost() {
  if (lost_) return;
  lost_ = true;
  ++stats_.disconnects;
  asio::error_code ignored;
  socket_.close(ignored);
  timer_.cancel();
  wake_writer_.cancel();
}

// Only queues the frame and wakes the writer; on a closed socket the frame is dropped.
void LoadPlayer::send_frame(wire::Kind kind, std::span<const std::uint8_t> body) {
  if (!socket_.is_open()) return;
  wire::append_frame(outgoing_, kind, body);
  wake_writer_.cancel();
}

void LoadPlayer::send_plain(std::span<const std::uint8_t> message) { send_frame(wire::Kind::Data, message); }

void LoadPlayer::send_request(RequestKind kind, std::span<const std::uint8_t> message) {
  const SteadyTime now = std::chrono::steady_clock::now();
  KindStats& k = stats_.of(kind);
  ++k.sent;
  // The start belongs to the window and the end does not.
  const bool in_window = now >= plan_.measure_from && now < plan_.stop_at;
  if (in_window) ++k.sent_in_window;
  // A kill report gets no answer; it is counted, not timed.
  if (kind != RequestKind::KillReport) open_[static_cast<std::size_t>(kind)].push_back(Open{now, in_window});
  send_plain(message);
}

std::size_t LoadPlayer::open_requests() const {
  std::size_t n = 0;
  for (const auto& open : open_) n += open.size();
  return n;
}

// A period of 5 s and a mean of 60 s give p = 1/12, one request a minute on average. When every is
// no longer than the period, one goes out each period and never more.
bool LoadPlayer::chance(std::chrono::microseconds every) {
  const double p = static_cast<double>(plan_.period.count()) / static_cast<double>(every.count());
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p;
}

// Gives 32 hex digits in five groups with four dashes, 36 characters in all. They come from the
// seeded generator, so the same seed repeats the same value.
std::string LoadPlayer::fresh_guid() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string guid;
  for (const int group : {8, 4, 4, 4, 12}) {
    if (!guid.empty()) guid.push_back('-');
    for (int i = 0; i < group; ++i) guid.push_back(kHex[random_() % 16]);
  }
  return guid;
}

}  // namespace poromina::load
