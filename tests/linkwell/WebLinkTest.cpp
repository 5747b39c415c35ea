// The browser's link with its WebSocket played by the test: the frames it
// sends, the codes the client sees, and the bounds, on a clock the test turns.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "linkwell/web/WebLink.h"
#include "linkwell/wire/Frame.h"
#include "tests/linkwell/InfoCodes.h"

namespace linkwell::web::test {
namespace {

using namespace std::chrono_literals;
using namespace linkwell::test;
using wire::Kind;

constexpr char kUrl[] = "ws://127.0.0.1:7000/link";

struct FakeSocket {
  std::string url;
  std::vector<wire::Frame> sent;
  bool closed = false;
};

// Plays the browser's side. Sockets stay in the map after they close, so a test can still look at
// an old one once a newer one is open.
class FakePort final : public WebSocketPort {
 public:
  // 0 is the refusal, which is why socket numbers start at 1. A refused open leaves next as it
  // was.
  int open(const std::string& url) override {
    if (refuse) return 0;
    sockets[next] = FakeSocket{url, {}, false};
    return next++;
  }
  // Each message is parsed back into a frame, so every test that sends also checks that one
  // message carries one frame and that nothing follows a close.
  bool send(int socket, std::span<const std::uint8_t> message) override {
    FakeSocket& s = sockets.at(socket);
    EXPECT_FALSE(s.closed) << "sent on a closed socket";
    const std::optional<wire::Frame> frame = frame_of_message(message);
    EXPECT_TRUE(frame.has_value()) << "a message that is not one frame";
    if (frame) s.sent.push_back(*frame);
    return true;
  }
  // One figure serves all sockets; a test raises it to play a browser whose send buffer does not
  // drain.
  std::size_t buffered(int) override { return unsent; }
  // Only marks the socket. The link hears of a finished close when the test itself calls
  // on_closed.
  void close(int socket) override { sockets.at(socket).closed = true; }

  std::map<int, FakeSocket> sockets;
  int next = 1;
  bool refuse = false;
  std::size_t unsent = 0;
};

Bytes framed(Kind kind, const Bytes& body) {
  Bytes out;
  EXPECT_TRUE(wire::append_frame(out, kind, body));
  return out;
}

std::vector<std::uint8_t> kinds_of(const FakeSocket& socket) {
  std::vector<std::uint8_t> kinds;
  for (const wire::Frame& f : socket.sent) kinds.push_back(f.kind);
  return kinds;
}

// Frame::kind is compared as a raw byte, hence the cast.
constexpr std::uint8_t k(Kind kind) { return static_cast<std::uint8_t>(kind); }

class WebLinkTest : public ::testing::Test {
 public:
  // The tests repeat these times as literals in their pass() calls, so a change here has to be
  // carried through to them.
  static constexpr Timeouts kTimeouts{.connect = 10s, .welcome = 10s, .silence = 15s, .idle_ping = 5s, .close_grace = 1s};

  WebLinkTest() : link(port, kTimeouts, [this] { return now; }) {
    link.set_url(kUrl);
    EXPECT_TRUE(link.init(0, "guid-1", "Mossy", 7));
  }

  // Every code, each followed by its 0, until the queue is empty.
  Codes codes() {
    Codes out;
    for (;;) {
      const std::int32_t code = link.info(0);
      if (code == 0) return out;
      out.push_back(code);
      // The 0 that follows a code is taken here, so a 0 met at the top of the loop can only mean
      // that no code is left.
      EXPECT_EQ(link.info(0), 0) << "no 0 after code " << code;
    }
  }
  // One jump and one tick: a deadline inside the jump is noticed only at its end. Tests that need
  // time to move without a tick change now directly.
  void pass(std::chrono::milliseconds time) {
    now += time;
    link.tick();
  }
  // open() hands out next and then raises it, so the newest socket is one below. Before the first
  // open this is 0, for which last() would throw.
  int socket() const { return port.next - 1; }
  FakeSocket& last() { return port.sockets.at(socket()); }
  // Goes to the newest socket, so events for an older one must name it themselves. The true marks
  // a binary message; the text message case passes false.
  void server_sends(Kind kind, const Bytes& body = {}) {
    link.on_message(socket(), framed(kind, body), true);
  }
  void welcome(std::uint8_t result = 0) { server_sends(Kind::Welcome, {result}); }
  // Start, socket open, WELCOME 0, codes read.
  void connect() {
    // A failed ASSERT in a helper leaves only the helper; the calling test runs on.
    ASSERT_TRUE(link.start(0));
    link.on_open(socket());
    welcome();
    ASSERT_EQ(codes(), (Codes{kSocketSet, kAuthenticated}));
  }
  // The buffer is cut to what was received and is empty for 0 or an error, so callers tell those
  // two apart by the returned number.
  std::int32_t recv(Bytes& into, std::int32_t capacity = LINKWELL_MAX_MESSAGE) {
    into.assign(static_cast<std::size_t>(capacity), 0);
    const std::int32_t got = link.recv(0, into.data(), capacity);
    into.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return got;
  }

  // The link's constructor is given the port and a clock that reads now, so both are declared, and
  // therefore built, before it.
  WebLink::Clock::time_point now{std::chrono::hours(1)};
  FakePort port;
  WebLink link;
};

TEST_F(WebLinkTest, GoodLinkSaysHelloFirstCarriesDataBothWaysAndEndsInByeAndDisconnected) {
  ASSERT_TRUE(link.start(0));
  EXPECT_EQ(last().url, kUrl);
  EXPECT_TRUE(last().sent.empty()) << "nothing before the socket is open";
  // The temporary buffer lives until the end of the full expression, which covers the call.
  EXPECT_EQ(link.send(0, Bytes{1}.data(), 1), LINKWELL_NOT_CONNECTED);
  link.on_open(socket());
  ASSERT_EQ(kinds_of(last()), (std::vector<std::uint8_t>{k(Kind::Hello)}));
  const std::optional<wire::Hello> hello = wire::decode_hello(last().sent[0].body);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->guid, "guid-1");
  EXPECT_EQ(hello->nickname, "Mossy");
  EXPECT_EQ(hello->version, 7);
  welcome();
  EXPECT_EQ(codes(), (Codes{kSocketSet, kAuthenticated}));

  const Bytes tap{9, 8, 7};
  EXPECT_EQ(link.send(0, tap.data(), 3), 3);
  EXPECT_EQ(last().sent.back().body, tap);
  server_sends(Kind::Data, {4, 5});
  Bytes got;
  EXPECT_EQ(recv(got), 2);
  EXPECT_EQ(got, (Bytes{4, 5}));
  // On a live link 0 means that nothing is waiting; after the end the same call gives
  // LINKWELL_NOT_CONNECTED.
  EXPECT_EQ(recv(got), 0);

  // stop() sends BYE 0 but leaves the socket open. The server's own BYE, just below, is what
  // closes it and releases the code.
  link.stop(0);
  EXPECT_EQ(last().sent.back().kind, k(Kind::Bye));
  EXPECT_EQ(last().sent.back().body, (Bytes{0}));
  EXPECT_EQ(codes(), Codes{}) << "D_CONNECTED waits for the close";
  server_sends(Kind::Bye, {0});
  EXPECT_TRUE(last().closed);
  EXPECT_EQ(codes(), (Codes{kDisconnected}));
  EXPECT_EQ(recv(got), LINKWELL_NOT_CONNECTED);
}

TEST_F(WebLinkTest, WelcomeResultsGiveTheirCodeAndARefusedLinkReportsNothingMore) {
  const struct {
    std::uint8_t result;
    Codes codes;
    bool authenticated;
  } cases[] = {{0, {kSocketSet, kAuthenticated}, true}, {1, {kSocketSet, kUpdate}, false}, {2, {kSocketSet, kFull}, false}};
  // All cases share one link, so each must also leave it in a state from which start() works
  // again.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    ASSERT_TRUE(link.start(0));
    link.on_open(socket());
    welcome(c.result);
    EXPECT_EQ(codes(), c.codes);
    EXPECT_EQ(link.send(0, Bytes{1}.data(), 1), c.authenticated ? 1 : LINKWELL_NOT_CONNECTED);
    if (c.authenticated) {
      link.stop(0);
      link.on_closed(socket());
      EXPECT_EQ(codes(), (Codes{kDisconnected}));
      continue;
    }
    server_sends(Kind::Data, {1});  // skipped on the way out
    server_sends(Kind::Bye, {0});
    EXPECT_TRUE(last().closed);
    // The refusal was already reported by its own code, so neither the close nor this stop adds
    // kDisconnected.
    link.stop(0);
    EXPECT_EQ(codes(), Codes{});
  }
}

// kSocketSet comes first in just those cases where on_open ran before the fault. Every case ends
// in one kCannotConnect, and the next start() on the same link must succeed.
TEST_F(WebLinkTest, FailuresBeforeWelcomeEndInCannotConnect) {
  const struct {
    const char* name;
    std::function<void(WebLinkTest&)> fault;
    Codes codes;
  } cases[] = {
      {"socket refused", [](WebLinkTest& t) { t.link.on_closed(t.socket()); }, {kCannotConnect}},
      {"open timeout", [](WebLinkTest& t) { t.pass(10s); }, {kCannotConnect}},
      {"no WELCOME", [](WebLinkTest& t) { t.link.on_open(t.socket()); t.pass(10s); }, {kSocketSet, kCannotConnect}},
      {"closed before WELCOME", [](WebLinkTest& t) { t.link.on_open(t.socket()); t.link.on_closed(t.socket()); },
       {kSocketSet, kCannotConnect}},
      {"text message",
       [](WebLinkTest& t) {
         t.link.on_open(t.socket());
         t.link.on_message(t.socket(), framed(Kind::Welcome, {0}), false);
       },
       {kSocketSet, kCannotConnect}},
      {"two frames in one message",
       [](WebLinkTest& t) {
         t.link.on_open(t.socket());
         Bytes two = framed(Kind::Welcome, {0});
         // Parentheses matter: Bytes(8, 1) is eight bytes of value 1, while braces would make two
         // bytes.
         const Bytes ping = framed(Kind::Ping, Bytes(8, 1));
         two.insert(two.end(), ping.begin(), ping.end());
         t.link.on_message(t.socket(), two, true);
       },
       {kSocketSet, kCannotConnect}},
      {"half a frame", [](WebLinkTest& t) { t.link.on_open(t.socket()); t.link.on_message(t.socket(), Bytes{5, 0, 2}, true); },
       {kSocketSet, kCannotConnect}},
      {"DATA before WELCOME", [](WebLinkTest& t) { t.link.on_open(t.socket()); t.server_sends(Kind::Data, {1}); },
       {kSocketSet, kCannotConnect}},
      {"malformed WELCOME", [](WebLinkTest& t) { t.link.on_open(t.socket()); t.welcome(3); }, {kSocketSet, kCannotConnect}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(link.start(0));
    c.fault(*this);
    EXPECT_EQ(codes(), c.codes);
    // Only port.close() sets this flag, so the link is expected to close its side even when the
    // browser has already reported the socket closed.
    EXPECT_TRUE(last().closed);
    EXPECT_EQ(link.recv(0, Bytes(8).data(), 8), LINKWELL_NOT_CONNECTED);
  }
}

TEST_F(WebLinkTest, StartWithoutAnAddressOrARefusedUrlIsCannotConnect) {
  port.refuse = true;
  // With an address set, a refused open is no failure of start() itself; it is told through the
  // codes. Without an address start() returns false and the code still comes.
  EXPECT_TRUE(link.start(0)) << "the attempt began and failed at once";
  EXPECT_EQ(codes(), (Codes{kCannotConnect}));
  link.set_url("");
  EXPECT_FALSE(link.start(0));
  EXPECT_EQ(codes(), (Codes{kCannotConnect}));
  EXPECT_FALSE(link.start(5));
  EXPECT_FALSE(link.start(1)) << "never initialised";
}

TEST_F(WebLinkTest, AStartWhileThePageLooksUpTheAddressWaitsForIt) {
  const struct {
    const char* name;
    std::function<void(WebLinkTest&)> answer;
    Codes codes;
    bool opened;
  } cases[] = {
      {"found", [](WebLinkTest& t) { t.link.set_url(kUrl); }, {kSocketSet}, true},
      {"not found", [](WebLinkTest& t) { t.link.url_not_found("HTTP 404"); }, {kCannotConnect}, false},
      {"no answer in time", [](WebLinkTest& t) { t.pass(10s); }, {kCannotConnect}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "found" case leaves an address behind, so each round clears it. expect_url() then makes
    // start() wait, where an empty address alone would fail at once.
    link.set_url("");
    link.expect_url();
    // next rises with each successful open, so comparing it shows whether a socket was opened.
    const int sockets = port.next;
    ASSERT_TRUE(link.start(0));
    EXPECT_EQ(port.next, sockets) << "no socket before the address";
    c.answer(*this);
    EXPECT_EQ(port.next != sockets, c.opened);
    if (c.opened) link.on_open(socket());
    EXPECT_EQ(codes(), c.codes);
    link.stop(0);
    if (c.opened) link.on_closed(socket());
    // Drains whatever the stop left, so that the next case begins with no old codes.
    codes();
  }
}

TEST_F(WebLinkTest, IdlePingsAnswersAndRoundTrip) {
  connect();
  last().sent.clear();
  pass(4900ms);
  EXPECT_TRUE(last().sent.empty());
  // 4900 ms + 100 ms reaches the 5 s of idle_ping exactly.
  pass(100ms);
  ASSERT_EQ(kinds_of(last()), (std::vector<std::uint8_t>{k(Kind::Ping)}));
  const Bytes nonce = last().sent[0].body;
  EXPECT_EQ(link.rtt_ms(0), -1);
  // Moves the clock without a tick, so the PONG arrives exactly 40 ms after the PING and no timer
  // runs in between.
  now += 40ms;
  server_sends(Kind::Pong, nonce);
  EXPECT_EQ(link.rtt_ms(0), 40);

  server_sends(Kind::Ping, wire::encode_u64(77));
  EXPECT_EQ(last().sent.back().kind, k(Kind::Pong));
  EXPECT_EQ(wire::decode_u64(last().sent.back().body), 77U);

  // Sending counts as not idle.
  last().sent.clear();
  // Two steps of 3 s make 6 s, beyond the 5 s limit, but the DATA between them restarts the count,
  // so only 3 s are idle at the last tick.
  pass(3s);
  EXPECT_EQ(link.send(0, Bytes{1}.data(), 1), 1);
  pass(3s);
  EXPECT_EQ(kinds_of(last()), (std::vector<std::uint8_t>{k(Kind::Data)}));
  EXPECT_TRUE(link.forced_heartbeat(0));
  EXPECT_EQ(last().sent.back().kind, k(Kind::Ping));
}

// 14 s + 1 s reaches the 15 s limit and gives one code; 30 s more of the same silence give none. A
// frame from the server re-arms the report, so another 15 s bring a second code.
TEST_F(WebLinkTest, SilenceIsReportedOncePerSilenceAndTheLinkStays) {
  connect();
  pass(14s);
  EXPECT_EQ(codes(), Codes{});
  pass(1s);
  EXPECT_EQ(codes(), (Codes{kNoHeartbeat}));
  pass(30s);
  EXPECT_EQ(codes(), Codes{});
  server_sends(Kind::Ping, wire::encode_u64(1));
  pass(15s);
  EXPECT_EQ(codes(), (Codes{kNoHeartbeat}));
  EXPECT_EQ(link.send(0, Bytes{1}.data(), 1), 1);
}

// The inbox outlives the socket: recv() first hands out what came before the BYE and says
// LINKWELL_NOT_CONNECTED only once that is read.
TEST_F(WebLinkTest, ServerEndsAfterWelcomeAndEarlierMessagesStayReadable) {
  connect();
  server_sends(Kind::Data, {42});
  server_sends(Kind::Bye, {4});
  EXPECT_TRUE(last().closed);
  EXPECT_EQ(codes(), (Codes{kDisconnected}));
  Bytes got;
  EXPECT_EQ(recv(got), 1);
  EXPECT_EQ(got, Bytes{42});
  EXPECT_EQ(recv(got), LINKWELL_NOT_CONNECTED);
}

TEST_F(WebLinkTest, InboxBoundHoldsWhatComesAndLosesNothing) {
  connect();
  // Must be above kInboxLimit, or nothing would be held and the PING would be answered at once,
  // yet must not reach the bound that the flood test crosses.
  constexpr int kSent = 600;
  for (int i = 0; i < kSent; ++i) {
    // The message number goes low byte first, so 300 is sent as {44, 1}; the reader rebuilds it to
    // prove order as well as count.
    server_sends(Kind::Data, {static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)});
  }
  // A PING behind the held messages waits its turn, as on TCP.
  server_sends(Kind::Ping, wire::encode_u64(5));
  EXPECT_NE(last().sent.back().kind, k(Kind::Pong));
  int read = 0;
  // The cap of ten rounds makes a lost message fail the count below instead of looping for ever.
  for (int frame = 0; frame < 10 && read < kSent; ++frame) {
    link.info(0);
    Bytes got;
    while (recv(got) > 0) {
      ASSERT_EQ(got, (Bytes{static_cast<std::uint8_t>(read & 0xFF), static_cast<std::uint8_t>(read >> 8)}));
      ++read;
    }
  }
  EXPECT_EQ(read, kSent);
  EXPECT_EQ(last().sent.back().kind, k(Kind::Pong));
}

TEST_F(WebLinkTest, AServerThatFloodsPastTheHeldBoundIsCutOff) {
  connect();
  // One message more than both limits together, with no recv() in between to make room.
  for (std::size_t i = 0; i < WebLink::kInboxLimit + WebLink::kHeldLimit + 1; ++i) server_sends(Kind::Data, {1});
  EXPECT_TRUE(last().closed);
  EXPECT_EQ(codes(), (Codes{kDisconnected}));
}

TEST_F(WebLinkTest, ABrowserThatCannotSendEndsTheLink) {
  connect();
  port.unsent = WebLink::kUnsentLimit + 1;
  // The send still returns its length. The caller learns of the end from the codes, not from this
  // result.
  EXPECT_EQ(link.send(0, Bytes{1}.data(), 1), 1);
  EXPECT_TRUE(last().closed);
  EXPECT_EQ(codes(), (Codes{kDisconnected}));
}

TEST_F(WebLinkTest, RecvCopiesOneWholeMessageAndDropsOneThatDoesNotFit) {
  connect();
  server_sends(Kind::Data, Bytes(100, 3));
  server_sends(Kind::Data, Bytes(10, 4));
  Bytes got;
  // A null buffer must not use up the waiting message: the 100 byte one is still there to be
  // refused, and counted, by the next call.
  EXPECT_EQ(link.recv(0, nullptr, 10), LINKWELL_BAD_ARGUMENT);
  // The message that does not fit is dropped whole, so it cannot block the queue, and the next
  // recv() gets the 10 byte one.
  EXPECT_EQ(recv(got, 50), LINKWELL_BAD_ARGUMENT);
  EXPECT_EQ(link.dropped_messages(0), 1U);
  EXPECT_EQ(recv(got, 50), 10);
  EXPECT_EQ(got, Bytes(10, 4));
  EXPECT_EQ(link.send(0, nullptr, 1), LINKWELL_BAD_ARGUMENT);
  EXPECT_EQ(link.send(0, got.data(), LINKWELL_MAX_MESSAGE + 1), LINKWELL_BAD_ARGUMENT);
}

// A name set before the socket opens travels in the HELLO. One set between HELLO and WELCOME is
// kept back and follows as NAME; after that each change goes out at once.
TEST_F(WebLinkTest, NameWhileAwaitingWelcomeGoesOutRightAfterIt) {
  ASSERT_TRUE(link.start(0));
  link.set_name(0, "Before");
  link.on_open(socket());
  link.set_name(0, "Fern");
  EXPECT_EQ(kinds_of(last()), (std::vector<std::uint8_t>{k(Kind::Hello)}));
  EXPECT_EQ(wire::decode_hello(last().sent[0].body)->nickname, "Before");
  welcome();
  ASSERT_EQ(kinds_of(last()), (std::vector<std::uint8_t>{k(Kind::Hello), k(Kind::Name)}));
  EXPECT_EQ(wire::decode_name(last().sent[1].body), "Fern");
  link.set_name(0, "Fern2");
  EXPECT_EQ(wire::decode_name(last().sent.back().body), "Fern2");
}

// A pause says BYE like a stop but gives no kDisconnected. Resuming needs a pause before it and
// runs the whole handshake again on a new socket.
TEST_F(WebLinkTest, PauseEndsQuietlyAndResumeOpensAFreshLink) {
  EXPECT_FALSE(link.resume(0)) << "never paused";
  connect();
  // Kept because socket() and last() move on to the new socket after the resume.
  const int first = socket();
  link.pause(0);
  EXPECT_EQ(port.sockets.at(first).sent.back().kind, k(Kind::Bye));
  link.on_closed(first);
  EXPECT_EQ(codes(), Codes{});
  ASSERT_TRUE(link.resume(0));
  EXPECT_NE(socket(), first);
  link.on_open(socket());
  welcome();
  EXPECT_EQ(codes(), (Codes{kSocketSet, kAuthenticated}));
  EXPECT_FALSE(link.resume(0)) << "already resumed";
}

// A start during the close is accepted and remembered. The tick that ends the 1 s grace both
// closes the old socket and opens the new one, and kDisconnected must be read before the new
// link's kSocketSet.
TEST_F(WebLinkTest, StartRightAfterStopOpensOnceTheOldSocketClosedAndCodesKeepOrder) {
  connect();
  const int first = socket();
  link.stop(0);
  ASSERT_TRUE(link.start(0));
  EXPECT_EQ(socket(), first) << "no new socket while the old one closes";
  pass(1s);  // the server never closes: the grace runs out
  EXPECT_TRUE(port.sockets.at(first).closed);
  ASSERT_NE(socket(), first);
  link.on_open(socket());
  EXPECT_EQ(codes(), (Codes{kDisconnected, kSocketSet}));
}

// Before the socket is open, stop() closes it at once with no wait for the server. close() on a
// live link gives no code either, unlike stop(), which ends in kDisconnected.
TEST_F(WebLinkTest, StopWhileOpeningAndCloseAreSilent) {
  ASSERT_TRUE(link.start(0));
  link.stop(0);
  EXPECT_TRUE(last().closed);
  link.on_open(socket());  // the browser's late event of a forgotten socket
  EXPECT_EQ(codes(), Codes{});
  connect();
  link.close(0);
  link.on_closed(socket());
  EXPECT_EQ(link.info(0), 0);
  EXPECT_EQ(link.recv(0, Bytes(4).data(), 4), LINKWELL_NOT_CONNECTED) << "forgotten";
}

}  // namespace
}  // namespace linkwell::web::test
