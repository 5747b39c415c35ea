/*
 * Plays a game server that completes the handshake and then misbehaves as each connection's list
 * of acts says. An HTTP status page tells the client the game port; each accepted connection
 * becomes a session with two coroutines. One reads and answers frames, the other waits for the
 * client's first data and then performs the acts in order. Both write to the same socket, so they
 * take turns through a shared flag, which works because all sessions run on one thread.
 */
#include "tests/drills/HostileServer.h"

#include <httplib.h>

#include <array>
#include <random>

#include "linkwell/wire/Frame.h"

namespace poromina::drills {
namespace wire = linkwell::wire;
namespace {

using Bytes = std::vector<std::uint8_t>;

auto into(asio::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// Low byte first, and only the lowest 16 bits count: 0x0300 gives 00 03, -5 gives fb ff, and both
// -1 and 65535 give ff ff.
Bytes le16(int v) { return {static_cast<std::uint8_t>(v & 0xff), static_cast<std::uint8_t>((v >> 8) & 0xff)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes filler(std::size_t n, std::uint8_t value = 0x41) { return Bytes(n, value); }

// Server codes as the client numbers them.
constexpr int kInformation = 100, kPopulation = 101, kRanking = 102, kPrefectureRanking = 103,
              kCountryRanking = 104, kChat = 105, kLoginNum = 106;
// The random messages below add 0 to 39 to this, giving codes 768 to 807, well away from the known
// codes 100 to 106.
constexpr int kUnknownCode = 0x0300;  // no code of the client's: skipped without a word

}  // namespace

// Builds the list of malformed and unknown messages, each marked with whether the client should
// log it. The same seed gives the same list with the same standard library. Of the 129 messages 85
// are marked as logged, whatever the seed, since it changes only sizes and contents.
std::vector<HostileMessage> hostile_messages(unsigned seed) {
  std::vector<HostileMessage> out;
  const auto refused = [&](Bytes b) { out.push_back({std::move(b), true}); };
  const auto skipped = [&](Bytes b) { out.push_back({std::move(b), false}); };
  refused({0x64});  // no complete code
  // Each fixed-size message cut at every length short of its fields.
  for (std::size_t n = 2; n < 20; ++n) refused(cat({le16(kPopulation), filler(n - 2)}));
  // Lengths include the two bytes of the code: a whole message here has 6 bytes, so the cut ones
  // have 2 to 5.
  for (std::size_t n = 2; n < 6; ++n) refused(cat({le16(kLoginNum), filler(n - 2)}));
  for (std::size_t n = 2; n < 4; ++n) refused(cat({le16(kInformation), filler(n - 2)}));
  refused(cat({le16(kInformation), le16(-1)}));                        // negative text length
  refused(cat({le16(kInformation), le16(-32768), filler(40)}));        // the most negative
  // The length claims 1445 bytes of text where 1444 follow. With two bytes each for code and
  // length that makes 1448 bytes, the largest message.
  refused(cat({le16(kInformation), le16(1445), filler(1444)}));        // one past a full message
  refused(cat({le16(kInformation), le16(32767), filler(10)}));
  // Chat: each of its three lengths running past the end.
  refused(cat({le16(kChat), le16(65535), filler(20)}));
  // The first text and the four bytes after it are whole, so reading gets as far as the second
  // length, which claims 900 bytes where 3 are left.
  refused(cat({le16(kChat), le16(2), filler(2), filler(4), le16(900), filler(3)}));
  // Here the first two texts are whole and the third falls one byte short, 10 of 11.
  refused(cat({le16(kChat), le16(2), filler(2), filler(4), le16(1), filler(1), le16(11), filler(10)}));
  refused(cat({le16(kChat), le16(2), filler(2), filler(3)}));         // rank cut
  // Rankings with no panel open, and broken ones besides.
  for (const int code : {kRanking, kPrefectureRanking, kCountryRanking}) {
    refused(le16(code));
    refused(cat({le16(code), le16(1), filler(8), le16(-5)}));         // negative count
    refused(cat({le16(code), le16(0), filler(8), le16(32767)}));      // count far past the end
    refused(cat({le16(code), filler(1446)}));                        // a full message of rubbish
  }
  // Random bodies: under a ranking code always refused, under unknown codes skipped.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  // The code adds two bytes, so the largest random message is 1448 bytes and still fits.
  std::uniform_int_distribution<std::size_t> size(0, 1446);
  for (int i = 0; i < 40; ++i) {
    Bytes body(size(random));
    for (auto& b : body) b = static_cast<std::uint8_t>(byte(random));
    // The remainder goes through 102, 103 and 104 in turn, so each ranking code meets 13 or 14
    // random bodies.
    refused(cat({le16(kRanking + i % 3), body}));
    skipped(cat({le16(kUnknownCode + i), body}));
  }
  skipped(le16(0));
  skipped(le16(-1));
  skipped(le16(-32768));
  skipped(cat({le16(kUnknownCode), filler(1446)}));  // the largest message there is
  return out;
}

// One client connection and what it is put through.
class HostileServer::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HostileServer& owner, asio::ip::tcp::socket socket, std::vector<Act> acts)
      : owner_(owner), socket_(std::move(socket)), acts_(std::move(acts)), ready_(socket_.get_executor()) {
    // The timer never runs out by itself. It serves as a signal: cancelling it wakes act().
    ready_.expires_at(asio::steady_timer::time_point::max());
  }

  void start() {
    // Each coroutine holds its own reference, so the session lives until both have ended.
    auto self = shared_from_this();
    asio::co_spawn(socket_.get_executor(), read_loop(self), asio::detached);
    asio::co_spawn(socket_.get_executor(), act(self), asio::detached);
  }

 private:
  asio::awaitable<void> read_loop([[maybe_unused]] std::shared_ptr<Session> self) {
    Bytes chunk(4096);
    const Bytes welcome{0};
    wire::FrameReader reader;
    wire::Frame frame;
    asio::steady_timer idle(socket_.get_executor());
    for (;;) {
      // During a ping flood the socket is left unread, so the client's answers pile up on its
      // side. The flag is looked at between reads, so a read already waiting still takes one more
      // chunk.
      while (not_reading_ && socket_.is_open()) {
        idle.expires_after(std::chrono::milliseconds(50));
        asio::error_code ignored;
        co_await idle.async_wait(into(ignored));
      }
      asio::error_code ec;
      const std::size_t n = co_await socket_.async_read_some(asio::buffer(chunk), into(ec));
      if (ec) break;
      reader.feed(std::span<const std::uint8_t>(chunk.data(), n));
      // One read can bring several frames, or the end of one begun earlier, so frames are taken
      // until none is ready.
      while (reader.next(frame) == wire::FrameReader::Status::Ready) {
        const auto kind = static_cast<wire::Kind>(frame.kind);
        if (kind == wire::Kind::Hello) co_await send(wire::Kind::Welcome, welcome);
        if (kind == wire::Kind::Ping) co_await send(wire::Kind::Pong, frame.body);
        // Only the first data frame matters; later cancels find nobody waiting.
        if (kind == wire::Kind::Data) ready_.cancel();
      }
    }
    close();
  }

  asio::awaitable<void> act([[maybe_unused]] std::shared_ptr<Session> self) {
    asio::error_code ec;
    co_await ready_.async_wait(into(ec));  // the client is in and has sent its settings
    asio::steady_timer pause(socket_.get_executor());
    pause.expires_after(std::chrono::milliseconds(1500));  // and has loaded the game scene
    co_await pause.async_wait(into(ec));
    for (const Act a : acts_) {
      // An act may have closed the connection, or the client may have left, during the wait as
      // well; the remaining acts are then dropped.
      if (!socket_.is_open()) co_return;
      switch (a) {
        case Act::Behave: break;
        case Act::BadMessages: co_await bad_messages(); break;
        case Act::DataFlood: co_await data_flood(); break;
        case Act::DroppedFlood: co_await dropped_flood(); break;
        case Act::PingFlood: co_await ping_flood(); break;
        case Act::CutMidFrame: co_await cut_mid_frame(); break;
      }
    }
  }

  asio::awaitable<void> bad_messages() {
    Bytes stream;
    // Frames the link itself skips: they never reach the analysis.
    wire::append_frame(stream, wire::Kind::Data, Bytes{});
    // One byte more than the largest message, which is 2 bytes of code and 1446 of body.
    wire::append_frame(stream, wire::Kind::Data, filler(1449));
    wire::append_frame(stream, wire::Kind::Ping, Bytes{1, 2, 3});
    wire::append_frame(stream, wire::Kind::Pong, wire::encode_u64(0xdeadbeef));
    wire::append_frame(stream, wire::Kind::Welcome, Bytes{0});
    wire::append_frame(stream, wire::Kind::Hello, filler(10));
    wire::append_frame(stream, wire::Kind::Name, filler(3));
    wire::append_frame(stream, static_cast<wire::Kind>(0x7f), filler(100));
    int logged = 0;
    for (const HostileMessage& m : hostile_messages(7)) {
      wire::append_frame(stream, wire::Kind::Data, m.bytes);
      logged += m.logged ? 1 : 0;
    }
    // Counted only when the whole stream was written. The client may not have read it yet at that
    // point, so the count can run ahead of its log.
    if (!co_await write_all(stream)) owner_.logged_sent_ += logged;
  }

  // All at once, far faster than the client drains: the link must hold it
  // without losing any and without one frame of the client draining it all.
  asio::awaitable<void> data_flood() {
    Bytes chunk;
    // A thousand frames go out per write, built once and sent again and again. The number of
    // writes is rounded down, so the total is exact only for a multiple of 1000: 2500 would send
    // 2000.
    for (int i = 0; i < 1000; ++i) wire::append_frame(chunk, wire::Kind::Data, cat({le16(kFloodCode), filler(30)}));
    for (int i = 0; i < kFloodMessages / 1000; ++i) {
      if (co_await write_all(chunk)) co_return;
    }
  }

  // A population message cut after its population: every copy is dropped.
  asio::awaitable<void> dropped_flood() {
    Bytes chunk;
    // The body has 12 of the 20 bytes a population message needs.
    for (int i = 0; i < 1000; ++i) wire::append_frame(chunk, wire::Kind::Data, cat({le16(101), filler(10)}));
    for (int i = 0; i < kDroppedFloodMessages / 1000; ++i) {
      if (co_await write_all(chunk)) co_return;
    }
  }

  asio::awaitable<void> ping_flood() {
    // Set before the first ping goes out, so that the answers are left unread from the start.
    not_reading_ = true;
    Bytes chunk;
    for (std::uint64_t i = 0; i < 4096; ++i) wire::append_frame(chunk, wire::Kind::Ping, wire::encode_u64(i));
    // Ends only when a write fails, so acts listed after this one get no turn while the connection
    // holds.
    for (;;) {
      if (co_await write_all(chunk)) co_return;
    }
  }

  asio::awaitable<void> cut_mid_frame() {
    Bytes frame;
    // The message itself is complete with its 20 bytes, so the client's only trouble is the
    // missing half of the frame.
    wire::append_frame(frame, wire::Kind::Data, cat({le16(kPopulation), filler(18)}));
    frame.resize(frame.size() / 2);
    co_await write_all(frame);
    close();
  }

  asio::awaitable<void> send(wire::Kind kind, const Bytes& body) {
    Bytes frame;
    wire::append_frame(frame, kind, body);
    co_await write_all(frame);
  }

  // One write at a time, so frames never interleave; true on failure.
  asio::awaitable<bool> write_all(const Bytes& bytes) {
    asio::steady_timer wait(socket_.get_executor());
    asio::error_code ec;
    // The reading side may be sending a pong while an act is writing. A plain flag is enough: no
    // other coroutine can run between the end of this loop and setting it, as nothing is awaited
    // there.
    while (writing_) {
      wait.expires_after(std::chrono::milliseconds(1));
      co_await wait.async_wait(into(ec));
    }
    writing_ = true;
    // The bytes are not copied, so the caller's buffer must stay alive and unchanged until this
    // completes; callers await it for that reason.
    co_await asio::async_write(socket_, asio::buffer(bytes), into(ec));
    writing_ = false;
    co_return static_cast<bool>(ec);
  }

  void close() {
    asio::error_code ignored;
    socket_.close(ignored);
    // Wakes act() if the client left before sending any data; otherwise it would wait for ever and
    // keep the session alive.
    ready_.cancel();
  }

  // Sessions use the server by reference, so it must outlive the thread they run on; its
  // destructor joins that thread.
  HostileServer& owner_;
  asio::ip::tcp::socket socket_;
  std::vector<Act> acts_;
  asio::steady_timer ready_;
  bool not_reading_ = false;
  bool writing_ = false;
};

HostileServer::HostileServer(std::vector<std::vector<Act>> acts) : acts_(std::move(acts)) {
  const asio::ip::tcp::endpoint here(asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(here.protocol());
  acceptor_.bind(here);
  acceptor_.listen();
  game_port_ = acceptor_.local_endpoint().port();
  status_ = std::make_unique<httplib::Server>();
  // Three lines: 0, the address and the game port. The game socket is bound first because its port
  // goes into this text.
  const std::string text = "0\n127.0.0.1\n" + std::to_string(game_port_) + "\n";
  status_->Get("/minformation/mossbank11.txt",
               [text](const httplib::Request&, httplib::Response& r) { r.set_content(text, "text/plain"); });
  status_port_ = static_cast<std::uint16_t>(status_->bind_to_any_port("127.0.0.1"));
  // The port is bound before this thread starts, so it is already known here. The loop below holds
  // the constructor until the page is being served.
  status_thread_ = std::thread([this] { status_->listen_after_bind(); });
  while (!status_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  asio::co_spawn(io_, accept_loop(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

HostileServer::~HostileServer() {
  // Each stop comes before its join, which would otherwise wait for a loop that is still running.
  status_->stop();
  status_thread_.join();
  io_.stop();
  thread_.join();
}

std::string HostileServer::status_url() const {
  return "http://127.0.0.1:" + std::to_string(status_port_) + "/minformation/mossbank11.txt";
}

asio::awaitable<void> HostileServer::accept_loop() {
  for (;;) {
    asio::error_code ec;
    asio::ip::tcp::socket socket = co_await acceptor_.async_accept(into(ec));
    if (ec) co_return;
    const auto index = static_cast<std::size_t>(connections_++);
    // Lists are handed out in order of connection. With one list, the first connection gets it and
    // a reconnecting client meets a server that behaves.
    std::vector<Act> acts = index < acts_.size() ? acts_[index] : std::vector<Act>{Act::Behave};
    std::make_shared<Session>(*this, std::move(socket), std::move(acts))->start();
  }
}

}  // namespace poromina::drills
