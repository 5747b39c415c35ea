// The link through its C interface, against a scripted server on loopback.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <thread>

#include "linkwell/LinkwellDiagnostics.h"
#include "linkwell/LinkwellTuning.h"
#include "serverlink/native_link/linkwell.h"
#include "tests/linkwell/FakeServer.h"
#include "tests/linkwell/InfoCodes.h"
#include "tests/support/SocketBuffers.h"

namespace linkwell::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Timeouts that do not run out while a test does its part, however slow the
// machine is. A test about one of them cuts that one short.
constexpr Timeouts kLong{.connect = 60s, .welcome = 60s, .silence = 60s, .idle_ping = 60s, .close_grace = 60s};
// The 60 s in kLong exceed the 20 s of kPatience, so a timeout that a test needs to run out must
// be cut to this, or the test gives up first.
constexpr Millis kShort{300};

// The member pointer picks the one timeout to cut: with_short(&Timeouts::welcome) gives 300 ms for
// the welcome and leaves the other four at 60 s.
constexpr Timeouts with_short(Millis Timeouts::*which) {
  Timeouts timeouts = kLong;
  timeouts.*which = kShort;
  return timeouts;
}

// A server socket that takes in only this much unread: a link writing to it
// is held up after a few kilobytes.
constexpr int kSmallWindow = 4096;

// Polls until `count` codes came or `within` passed; every code must be
// followed by a 0.
Codes wait_codes(std::int32_t slot, std::size_t count, Millis within = kPatience) {
  // When time runs out, the codes so far are returned, so a comparison with the expected list
  // shows which one is missing.
  Codes codes;
  const auto deadline = Clock::now() + within;
  while (codes.size() < count && Clock::now() < deadline) {
    const std::int32_t code = network_info(slot);
    if (code == 0) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    codes.push_back(code);
    // Asks again at once: even when a second code is already waiting, the link must answer 0 in
    // between. The client can thus read codes until a 0 and get one per round.
    EXPECT_EQ(network_info(slot), 0) << "no 0 after code " << code;
  }
  return codes;
}

// Always uses up the whole time, unlike wait_codes, since it is there to show that nothing more
// comes.
Codes codes_during(std::int32_t slot, Millis during) {
  Codes codes;
  const auto deadline = Clock::now() + during;
  while (Clock::now() < deadline) {
    const std::int32_t code = network_info(slot);
    if (code != 0) codes.push_back(code);
    std::this_thread::sleep_for(1ms);
  }
  return codes;
}

// network_recv until it returns something other than 0 (or time runs out).
std::int32_t poll_recv(std::int32_t slot, Bytes& buffer, std::int32_t capacity) {
  // At least one byte, so that data() points at something even for a capacity of 0.
  buffer.resize(static_cast<std::size_t>(std::max(capacity, 1)));
  const auto deadline = Clock::now() + kPatience;
  std::int32_t got = 0;
  while ((got = network_recv(slot, buffer.data(), capacity)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  // Shrinks the buffer to the message, so tests can compare the two directly. After an error or a
  // timeout it keeps its full size.
  if (got > 0) buffer.resize(static_cast<std::size_t>(got));
  return got;
}

std::int32_t send_bytes(std::int32_t slot, const Bytes& message) {
  return network_send(slot, message.data(), static_cast<std::int32_t>(message.size()));
}

// Counts up from the seed and wraps after 255: pattern(4, 254) is 254, 255, 0, 1. A shifted or
// swapped message therefore does not compare equal.
Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), seed);
  return bytes;
}

Bytes data_frame(const Bytes& message) {
  Bytes out;
  EXPECT_TRUE(wire::append_frame(out, wire::Kind::Data, message));
  return out;
}

// No frame at all gives false, so a timeout fails the expectation instead of reading an empty
// optional.
bool is_frame(const std::optional<wire::Frame>& frame, wire::Kind kind, const Bytes& body) {
  return frame && frame->kind == static_cast<std::uint8_t>(kind) && frame->body == body;
}

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

// gtest prints a failing case by its name rather than its bytes.
template <typename Case>
  requires requires(const Case& c) { std::string(c.name); }
// The constraint limits this printer to types with a `name` that converts to a string, which
// leaves other types to gtest's own printing.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

using poromina::testing::largest_send_buffer;

// The situations enter() can bring a slot into. Refused, Stopped and ServerLeft are all ends of a
// connection, but by different hands: the server's refusal, the client's stop and the server's
// close.
enum class State { Idle, Connecting, AwaitingWelcome, Authenticated, Refused, Stopped, ServerLeft };

// Gives each test its own server on its own port and slot 0 with a known identity. A test drives
// the link through the C functions and plays the server through a FakePeer.
class LinkTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t kSlot = 0;
  static constexpr std::int32_t kVersion = 42;

  void SetUp() override {
    // The timeouts belong to no slot, so one that an earlier test cut short would otherwise still
    // apply here.
    set_timeouts_for_tests(kLong);
    ASSERT_EQ(network_init(kSlot, "guid-7", "Mina", kVersion), 1);
  }

  void TearDown() override {
    // Closes all slots, not just kSlot, because some tests use others. Closing a slot that was
    // never set up does nothing. This runs before the fixture's server and peer are destroyed.
    for (std::int32_t slot = 0; slot < LINKWELL_SLOT_COUNT; ++slot) network_close(slot);
  }

  std::int32_t start(std::int32_t slot = kSlot) { return start_at(server_, slot); }
  static std::int32_t start_at(const FakeServer& server, std::int32_t slot = kSlot) {
    return network_start(slot, "127.0.0.1", server.port().c_str());
  }

  // Start, HELLO, WELCOME 0 and the codes 12, 100.
  std::optional<FakePeer> authenticate(std::int32_t slot = kSlot) { return authenticate_at(server_, slot); }
  // Reports with ADD_FAILURE and nullopt, because gtest's ASSERT macros cannot be used in a
  // function that returns a value. Callers assert on the result.
  static std::optional<FakePeer> authenticate_at(FakeServer& server, std::int32_t slot = kSlot) {
    if (start_at(server, slot) != 1) {
      ADD_FAILURE() << "network_start refused";
      return std::nullopt;
    }
    std::optional<FakePeer> peer = server.accept_hello();
    if (!peer || !peer->welcome(0)) {
      ADD_FAILURE() << "no HELLO reached the server";
      return std::nullopt;
    }
    // Taking both codes here means a test that goes on from this point sees only the codes of its
    // own actions.
    const Codes codes = wait_codes(slot, 2);
    if (codes != Codes({kSocketSet, kAuthenticated})) {
      ADD_FAILURE() << "link not authenticated";
      return std::nullopt;
    }
    return peer;
  }

  // Brings slot kSlot into `state`; peer_ is the server's end where one is left.
  void enter(State state) {
    // The codes met on the way are read here, so that a test starts with none pending. Stopped is
    // the exception: it returns right after network_stop, without waiting for the code of the
    // close.
    switch (state) {
      case State::Idle: return;
      case State::Connecting:
        // Nobody answers on this port, so the connect stays pending; with 60 s to run, it is still
        // pending when the test acts.
        unanswered_.emplace();
        ASSERT_EQ(network_start(kSlot, "127.0.0.1", unanswered_->port().c_str()), 1);
        return;
      case State::AwaitingWelcome:
        ASSERT_EQ(start(), 1);
        // Kept in the fixture, since a local peer would close the connection on leaving this
        // function and change the state.
        peer_ = server_.accept_hello();
        ASSERT_TRUE(peer_);
        ASSERT_EQ(wait_codes(kSlot, 1), Codes{kSocketSet});
        return;
      case State::Authenticated: peer_ = authenticate(); ASSERT_TRUE(peer_); return;
      case State::Refused:
        ASSERT_EQ(start(), 1);
        peer_ = server_.accept_hello();
        // Result 1 is the refusal that asks for an update; 0 accepts and 2 means full.
        ASSERT_TRUE(peer_ && peer_->welcome(1));
        ASSERT_EQ(wait_codes(kSlot, 2), Codes({kSocketSet, kUpdate}));
        return;
      case State::Stopped:
        peer_ = authenticate();
        ASSERT_TRUE(peer_);
        network_stop(kSlot);
        return;
      case State::ServerLeft:
        peer_ = authenticate();
        ASSERT_TRUE(peer_);
        // Closes the server's sending side only; the link takes the end of the stream as the
        // server leaving.
        peer_->shutdown_write();
        ASSERT_EQ(wait_codes(kSlot, 1), Codes{kDisconnected});
        return;
    }
  }

  FakeServer server_;
  std::optional<FakePeer> peer_;
  std::optional<UnansweredPort> unanswered_;
};

// --- information codes -------------------------------------------------------

struct SequenceCase {
  const char* name;
  // Runs on the test's own thread, between the HELLO and the first look at the codes.
  std::function<void(FakePeer&)> server;  // what the server does after the HELLO
  Codes expected;                          // the whole sequence, nothing after it
  Timeouts timeouts = kLong;               // short only where one must run out
};

// Each row is one way for a server to behave after the HELLO. The test then checks the codes, the
// closing of the socket and the state of the slot.
class CodeSequence : public LinkTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(CodeSequence, EachCodeOnceThenNothing) {
  set_timeouts_for_tests(GetParam().timeouts);
  ASSERT_EQ(start(), 1);
  wire::Hello hello;
  std::optional<FakePeer> peer = server_.accept_hello(&hello);
  ASSERT_TRUE(peer);
  EXPECT_EQ(hello.version, kVersion);
  EXPECT_EQ(hello.guid, "guid-7");
  EXPECT_EQ(hello.nickname, "Mina");

  GetParam().server(*peer);
  // The server's part may be over before the first code is read. The codes must still come one by
  // one and in order, so a fast server cannot hide SOCKET_SET.
  EXPECT_EQ(wait_codes(kSlot, GetParam().expected.size()), GetParam().expected);
  // Holds for every row: whoever caused the end, the link must close its own socket too.
  EXPECT_TRUE(peer->wait_for_eof()) << "the link kept its socket open";
  EXPECT_EQ(codes_during(kSlot, 100ms), Codes{}) << "more than one code for one end";
  EXPECT_EQ(send_bytes(kSlot, Bytes{1}), LINKWELL_NOT_CONNECTED);
}

// 0x05EA is 1514, one above the largest length of 1513. The third byte stands where the kind would
// be.
const std::uint8_t kLength1514[] = {0xEA, 0x05, 0x05};
const std::uint8_t kLength0[] = {0x00, 0x00, 0x05};

// The rows follow one rule. Before a WELCOME, any end or wrong frame gives CANNOT_CONNECT; after
// WELCOME 0, any end gives D_CONNECTED; a refusal gives its own code and no second one for the
// close. In the two rows where the server just stays silent, a shortened timeout has to end the
// connection.
INSTANTIATE_TEST_SUITE_P(
    Server, CodeSequence,
    ::testing::Values(
        SequenceCase{"AcceptsThenCloses", [](FakePeer& p) { p.welcome(0); p.shutdown_write(); },
                     {kSocketSet, kAuthenticated, kDisconnected}},
        SequenceCase{"AcceptsThenSaysBye", [](FakePeer& p) { p.welcome(0); p.bye(); },
                     {kSocketSet, kAuthenticated, kDisconnected}},
        SequenceCase{"AcceptsThenBreaksFraming", [](FakePeer& p) { p.welcome(0); p.write_raw(kLength1514); },
                     {kSocketSet, kAuthenticated, kDisconnected}},
        SequenceCase{"RequiresUpdate", [](FakePeer& p) { p.welcome(1); p.bye(); p.shutdown_write(); },
                     {kSocketSet, kUpdate}},
        SequenceCase{"IsFull", [](FakePeer& p) { p.welcome(2); p.bye(); p.shutdown_write(); },
                     {kSocketSet, kFull}},
        SequenceCase{"IsFullAndNeverCloses", [](FakePeer& p) { p.welcome(2); }, {kSocketSet, kFull},
                     with_short(&Timeouts::close_grace)},
        SequenceCase{"NeverWelcomes", [](FakePeer&) {}, {kSocketSet, kCannotConnect}, with_short(&Timeouts::welcome)},
        SequenceCase{"ClosesBeforeWelcome", [](FakePeer& p) { p.shutdown_write(); },
                     {kSocketSet, kCannotConnect}},
        SequenceCase{"SaysByeBeforeWelcome", [](FakePeer& p) { p.bye(); }, {kSocketSet, kCannotConnect}},
        SequenceCase{"SendsDataBeforeWelcome",
                     [](FakePeer& p) { p.write_frame(wire::Kind::Data, bytes_of("early")); },
                     {kSocketSet, kCannotConnect}},
        SequenceCase{"WelcomesWithoutResult", [](FakePeer& p) { p.write_frame(wire::Kind::Welcome, {}); },
                     {kSocketSet, kCannotConnect}},
        SequenceCase{"WelcomesWithUnknownResult", [](FakePeer& p) { p.welcome(7); },
                     {kSocketSet, kCannotConnect}},
        SequenceCase{"SendsLengthZero", [](FakePeer& p) { p.write_raw(kLength0); },
                     {kSocketSet, kCannotConnect}}),
    case_name<SequenceCase>);

// The refusing and unanswered ports get their numbers only while a test runs, but the rows are
// built before that. A row therefore names the kind and the test looks up the port.
enum class PortKind { AsGiven, Refusing, Unanswered };

struct StartFailure {
  const char* name;
  const char* host;
  const char* port;  // used with PortKind::AsGiven
  PortKind kind;
  // What network_start returns: 1 when the attempt began and fails later, 0 when the arguments are
  // turned down at once.
  std::int32_t started;
};

class StartFails : public LinkTest, public ::testing::WithParamInterface<StartFailure> {};

// However the start fails, at once or later, the client learns it in the same way: one
// CANNOT_CONNECT code, after which the slot can be started again.
TEST_P(StartFails, WithOneCannotConnect) {
  // Set for all rows, though just the unanswered port depends on it.
  set_timeouts_for_tests(with_short(&Timeouts::connect));  // for the unanswered port
  const RefusingPort refusing;
  const UnansweredPort unanswered;
  const StartFailure& failure = GetParam();
  const char* port = failure.kind == PortKind::Refusing     ? refusing.port().c_str()
                     : failure.kind == PortKind::Unanswered ? unanswered.port().c_str()
                                                            : failure.port;
  EXPECT_EQ(network_start(kSlot, failure.host, port), failure.started);
  EXPECT_EQ(wait_codes(kSlot, 1), Codes{kCannotConnect});
  EXPECT_EQ(codes_during(kSlot, 50ms), Codes{});
  // A start is taken only from an idle slot, and the fixture's server is listening, so a 1 here
  // shows that the failed attempt is over.
  EXPECT_EQ(start(), 1) << "the slot did not go back to idle";
}

// A label over 63 bytes cannot go into a DNS query, so the name fails without
// any packet leaving the machine.
const char* const kUnresolvable =
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example";

// The first three rows pass the argument check and fail while connecting. In the rest the port
// must be plain digits from 1 to 65535, so "+80", "0" and "65536" are turned down, as are null and
// empty strings.
INSTANTIATE_TEST_SUITE_P(
    Link, StartFails,
    ::testing::Values(StartFailure{"RefusedPort", "127.0.0.1", nullptr, PortKind::Refusing, 1},
                      StartFailure{"ConnectTimesOut", "127.0.0.1", nullptr, PortKind::Unanswered, 1},
                      StartFailure{"UnresolvableName", kUnresolvable, "4000", PortKind::AsGiven, 1},
                      StartFailure{"PortNotANumber", "127.0.0.1", "http", PortKind::AsGiven, 0},
                      StartFailure{"PortZero", "127.0.0.1", "0", PortKind::AsGiven, 0},
                      StartFailure{"PortTooLarge", "127.0.0.1", "65536", PortKind::AsGiven, 0},
                      StartFailure{"PortWithSign", "127.0.0.1", "+80", PortKind::AsGiven, 0},
                      StartFailure{"PortEmpty", "127.0.0.1", "", PortKind::AsGiven, 0},
                      StartFailure{"PortNull", "127.0.0.1", nullptr, PortKind::AsGiven, 0},
                      StartFailure{"HostNull", nullptr, "4000", PortKind::AsGiven, 0},
                      StartFailure{"HostEmpty", "", "4000", PortKind::AsGiven, 0}),
    case_name<StartFailure>);

TEST_F(LinkTest, SilenceReportsCannotHeartbeatOncePerSilence) {
  Timeouts timeouts = with_short(&Timeouts::silence);
  // Needed for the last step: after the stop, the link waits this long for the server's close
  // before it gives up.
  timeouts.close_grace = kShort;  // the server never closes
  set_timeouts_for_tests(timeouts);
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  EXPECT_EQ(wait_codes(kSlot, 1), Codes{kNoHeartbeat});
  // 500 ms is longer than the 300 ms silence limit, so a link that reported again each time the
  // limit ran out would be caught here.
  EXPECT_EQ(codes_during(kSlot, 500ms), Codes{}) << "same silence reported twice";

  // Any frame ends the silence; PONG must echo the nonce.
  const Bytes nonce = wire::encode_u64(0x1122334455667788ULL);
  // This PING is the first frame since the WELCOME. It ends the first silence and so allows a
  // second report.
  ASSERT_TRUE(peer->write_frame(wire::Kind::Ping, nonce));
  EXPECT_TRUE(is_frame(peer->read_frame_of_kind(wire::Kind::Pong), wire::Kind::Pong, nonce));
  EXPECT_EQ(wait_codes(kSlot, 1), Codes{kNoHeartbeat}) << "a second silence went unreported";

  // The client's answer: stop, then wait for D_CONNECTED; the server never closes.
  network_stop(kSlot);
  // The server never closes its side, so this code comes from the close grace of 300 ms running
  // out.
  EXPECT_EQ(wait_codes(kSlot, 1), Codes{kDisconnected});
}

struct StopCase {
  const char* name;
  State state;
  // True for the states in which a connection stands when the stop comes.
  bool says_bye;  // the server's end sees BYE 0 and the link's close
  Codes expected;
};

class Stop : public LinkTest, public ::testing::WithParamInterface<StopCase> {};

// The code belongs to the connection, not to the call: a stop reports D_CONNECTED only if it ends
// a standing connection that has not reported its end yet.
TEST_P(Stop, EndsInOneDConnectedIfTheSocketStood) {
  enter(GetParam().state);
  network_stop(kSlot);
  if (GetParam().says_bye) {
    ASSERT_TRUE(peer_);
    EXPECT_TRUE(is_frame(peer_->read_frame_of_kind(wire::Kind::Bye), wire::Kind::Bye, Bytes{0}));
    // The link has to close after its BYE without waiting for the server, which closes its own
    // side only on the next line.
    EXPECT_TRUE(peer_->wait_for_eof());
    peer_->shutdown_write();
  }
  EXPECT_EQ(wait_codes(kSlot, GetParam().expected.size()), GetParam().expected);
  EXPECT_EQ(codes_during(kSlot, 100ms), Codes{});
  EXPECT_EQ(start(), 1) << "the slot did not go back to idle";
}

// A pending connect has no connection to report, and an idle slot has nothing at all. After a
// refusal or the server's leaving, the end was already reported, so the stop adds no code.
INSTANTIATE_TEST_SUITE_P(Link, Stop,
                         ::testing::Values(StopCase{"WhenIdle", State::Idle, false, {}},
                                           StopCase{"Connecting", State::Connecting, false, {}},
                                           StopCase{"AwaitingWelcome", State::AwaitingWelcome, true, {kDisconnected}},
                                           StopCase{"Authenticated", State::Authenticated, true, {kDisconnected}},
                                           StopCase{"AfterRefusal", State::Refused, false, {}},
                                           StopCase{"AfterServerLeft", State::ServerLeft, false, {}}),
                         case_name<StopCase>);

TEST_F(LinkTest, StopFlushesQueuedMessagesBeforeBye) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  const Bytes last = bytes_of("last words");
  ASSERT_EQ(send_bytes(kSlot, last), static_cast<std::int32_t>(last.size()));
  network_stop(kSlot);
  // Uses read_frame rather than the variant that skips, so the order is strict: the DATA must be
  // the next frame and the BYE the one after. No PING can come between, as the idle time is 60 s.
  EXPECT_TRUE(is_frame(peer->read_frame(), wire::Kind::Data, last));
  EXPECT_TRUE(is_frame(peer->read_frame(), wire::Kind::Bye, Bytes{0}));
}

// A server on its way down says BYE while the link is still writing what
// was queued before the stop: the link finishes writing before it closes.
TEST_F(LinkTest, StopFlushesEvenWhenTheServerSaysByeFirst) {
  // The server reads nothing until its BYE is out, and its socket takes in
  // little; the link's socket holds at most the kernel's largest send
  // buffer. Twice that much queued, and the writer is still busy when the
  // BYE comes in.
  FakeServer slow_reader(kSmallWindow);
  std::optional<FakePeer> peer = authenticate_at(slow_reader);
  ASSERT_TRUE(peer);
  // If the largest send buffer were 4 MiB, this would be 2 * 4194304 / 1448 = 5793 messages.
  const int kMessages = static_cast<int>(2 * largest_send_buffer() / wire::kMaxMessage);
  Bytes message(wire::kMaxMessage, 0x5a);
  for (int i = 0; i < kMessages; ++i) {
    // The first two bytes carry the message's number, low byte first, so the reading side can spot
    // a lost or swapped message. Two bytes tell 65536 messages apart.
    message[0] = static_cast<std::uint8_t>(i);
    message[1] = static_cast<std::uint8_t>(i >> 8);
    // Each message must be taken whole although the server is not reading, so the bytes pile up on
    // the link's side.
    ASSERT_EQ(send_bytes(kSlot, message), wire::kMaxMessage);
  }
  network_stop(kSlot);
  // Sent before the first read, while the link still has much to write. A link that closed on this
  // BYE would lose the rest, and the count below would fall short.
  ASSERT_TRUE(peer->bye());
  int data = 0;
  bool in_order = true;
  // Ends at the link's BYE, or with no frame when the stream ends or time runs out; the count then
  // shows what was lost.
  while (const std::optional<wire::Frame> frame = peer->read_frame()) {
    if (frame->kind == static_cast<std::uint8_t>(wire::Kind::Data)) {
      in_order = in_order && frame->body.size() == wire::kMaxMessage && frame->body[0] == (data & 0xff) &&
                 frame->body[1] == (data >> 8);
      ++data;
    }
    if (frame->kind == static_cast<std::uint8_t>(wire::Kind::Bye)) break;
  }
  EXPECT_EQ(data, kMessages);
  EXPECT_TRUE(in_order);
}

// A start is accepted while the old connection is still closing. The new connect is held back
// until then, so that the old connection's D_CONNECTED cannot arrive among the new one's codes and
// be taken for its end.
TEST_F(LinkTest, StartRightAfterStopKeepsCodesInOrder) {
  std::optional<FakePeer> first = authenticate();
  ASSERT_TRUE(first);
  network_stop(kSlot);
  ASSERT_EQ(start(), 1);
  // The new connection waits for the old socket: BYE and close come first.
  EXPECT_TRUE(is_frame(first->read_frame_of_kind(wire::Kind::Bye), wire::Kind::Bye, Bytes{0}));
  // The server's close completes the old connection, after which the second HELLO can come.
  first->shutdown_write();
  std::optional<FakePeer> second = server_.accept_hello();
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->welcome(0));
  EXPECT_EQ(wait_codes(kSlot, 3), Codes({kDisconnected, kSocketSet, kAuthenticated}));
}

// --- recv and send -----------------------------------------------------------

struct StateCase {
  const char* name;
  State state;
  // The success value is the message's length, so 5 where sending works.
  std::int32_t send_good;  // a 5-byte message
  std::int32_t send_bad;   // null buffer, length 0, 1449, -1
  std::int32_t recv_good;  // nothing waits
  std::int32_t recv_bad;   // null buffer, capacity 0
  std::int32_t heartbeat;
};

class ResultsByState : public LinkTest, public ::testing::WithParamInterface<StateCase> {};

// The state is checked before the arguments: without a connection, a null buffer gives
// NOT_CONNECTED, not BAD_ARGUMENT. Sending needs an authenticated link, while receiving already
// answers 0, meaning nothing yet, from the moment the connect is under way.
TEST_P(ResultsByState, SendRecvHeartbeat) {
  enter(GetParam().state);
  const StateCase& c = GetParam();
  const Bytes good = bytes_of("hello");
  // 1449 bytes, one more than a message may have.
  const Bytes big(LINKWELL_MAX_MESSAGE + 1, 7);
  EXPECT_EQ(send_bytes(kSlot, good), c.send_good);
  EXPECT_EQ(network_send(kSlot, nullptr, 5), c.send_bad);
  EXPECT_EQ(network_send(kSlot, good.data(), 0), c.send_bad);
  EXPECT_EQ(network_send(kSlot, good.data(), -1), c.send_bad);
  EXPECT_EQ(send_bytes(kSlot, big), c.send_bad);

  Bytes buffer(64);
  EXPECT_EQ(network_recv(kSlot, buffer.data(), 64), c.recv_good);
  EXPECT_EQ(network_recv(kSlot, nullptr, 64), c.recv_bad);
  EXPECT_EQ(network_recv(kSlot, buffer.data(), 0), c.recv_bad);
  // Still -1 in every state, since no PING has been answered yet.
  EXPECT_EQ(network_get_rtt(kSlot), -1);
  EXPECT_EQ(network_forced_heartbeat(kSlot), c.heartbeat);
}

constexpr std::int32_t kNo = LINKWELL_NOT_CONNECTED;
constexpr std::int32_t kBad = LINKWELL_BAD_ARGUMENT;

// Refused, Stopped and ServerLeft give the same results as Idle: once a connection has ended and
// nothing is left to read, the slot behaves as if it had never been started.
INSTANTIATE_TEST_SUITE_P(
    Link, ResultsByState,
    ::testing::Values(StateCase{"Idle", State::Idle, kNo, kNo, kNo, kNo, 0},
                      StateCase{"Connecting", State::Connecting, kNo, kNo, 0, kBad, 0},
                      StateCase{"AwaitingWelcome", State::AwaitingWelcome, kNo, kNo, 0, kBad, 1},
                      StateCase{"Authenticated", State::Authenticated, 5, kBad, 0, kBad, 1},
                      StateCase{"Refused", State::Refused, kNo, kNo, kNo, kNo, 0},
                      StateCase{"Stopped", State::Stopped, kNo, kNo, kNo, kNo, 0},
                      StateCase{"ServerLeft", State::ServerLeft, kNo, kNo, kNo, kNo, 0}),
    case_name<StateCase>);

// Covers both edges of the range (-1 and the slot count), a number far outside, and slot 2, which
// is in range but was never set up.
TEST_F(LinkTest, BadSlotsFailEveryEntryPoint) {
  const std::int32_t uninitialised = 2;
  for (const std::int32_t slot : {-1, LINKWELL_SLOT_COUNT, 1000, uninitialised}) {
    SCOPED_TRACE(slot);
    Bytes buffer(8, 1);
    // Left out for slot 2, because there network_init would succeed and the slot would no longer
    // be a bad one.
    if (slot != uninitialised) {
      EXPECT_EQ(network_init(slot, "g", "n", 1), 0);
    }
    EXPECT_EQ(network_start(slot, "127.0.0.1", server_.port().c_str()), 0);
    // On a good slot a bad port leaves a CANNOT_CONNECT code. A bad slot has nowhere to keep one,
    // and the network_info below must give 0.
    EXPECT_EQ(network_start(slot, "127.0.0.1", "http"), 0);
    EXPECT_EQ(network_resume(slot, "127.0.0.1", server_.port().c_str()), 0);
    EXPECT_EQ(network_send(slot, buffer.data(), 8), kNo);
    EXPECT_EQ(network_recv(slot, buffer.data(), 8), kNo);
    EXPECT_EQ(network_forced_heartbeat(slot), 0);
    EXPECT_EQ(network_get_rtt(slot), -1);
    EXPECT_EQ(dropped_message_count(slot), 0u);
    // These four return nothing, so all that can be checked is that they come back and leave no
    // code.
    network_setname(slot, "x");
    network_pause(slot);
    network_stop(slot);
    network_close(slot);
    EXPECT_EQ(network_info(slot), 0);
  }
  EXPECT_FALSE(server_.accept(50ms)) << "a bad slot connected";
}

TEST_F(LinkTest, MessagesAtTheSizeLimit) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  const Bytes largest = pattern(LINKWELL_MAX_MESSAGE, 3);
  EXPECT_EQ(send_bytes(kSlot, largest), LINKWELL_MAX_MESSAGE);
  EXPECT_EQ(send_bytes(kSlot, pattern(LINKWELL_MAX_MESSAGE + 1, 3)), kBad);
  EXPECT_TRUE(is_frame(peer->read_frame(), wire::Kind::Data, largest));

  // Too large for the caller's buffer: dropped and counted, the next still comes.
  const Bytes small = bytes_of("small");
  // Three messages in one write: the largest, "small", and the largest again. The first is read
  // with a buffer one byte too short, the other two with enough room.
  Bytes stream = data_frame(largest);
  for (const Bytes& next : {small, largest}) {
    const Bytes frame = data_frame(next);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(peer->write_raw(stream));
  Bytes buffer;
  // The error uses up the message. If it stayed at the front, a client with a fixed buffer would
  // get the same error for ever and never reach the next one.
  EXPECT_EQ(poll_recv(kSlot, buffer, LINKWELL_MAX_MESSAGE - 1), kBad);
  EXPECT_EQ(dropped_message_count(kSlot), 1u);
  EXPECT_EQ(poll_recv(kSlot, buffer, LINKWELL_MAX_MESSAGE), 5);
  EXPECT_EQ(buffer, small);
  EXPECT_EQ(poll_recv(kSlot, buffer, LINKWELL_MAX_MESSAGE), LINKWELL_MAX_MESSAGE);
  EXPECT_EQ(buffer, largest);
}

TEST_F(LinkTest, ManyMessagesInOneWriteArriveInOrder) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  constexpr int kCount = 200;
  Bytes stream;
  for (int i = 0; i < kCount; ++i) {
    // Message i has i + 1 bytes and starts with the value i, so both its length and its content
    // tell its place in the order.
    const Bytes frame = data_frame(pattern(1 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i)));
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(peer->write_raw(stream));
  Bytes buffer;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(poll_recv(kSlot, buffer, LINKWELL_MAX_MESSAGE), i + 1);
    EXPECT_EQ(buffer, pattern(1 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i)));
  }
}

// The WELCOME is split as well, so the handshake and a message of the largest size both pass
// through reassembly. The stream has 4 + 1451 = 1455 bytes.
TEST_F(LinkTest, FramesSplitByteByByteAreReassembled) {
  ASSERT_EQ(start(), 1);
  std::optional<FakePeer> peer = server_.accept_hello();
  ASSERT_TRUE(peer);
  Bytes stream;
  ASSERT_TRUE(wire::append_frame(stream, wire::Kind::Welcome, Bytes{0}));
  const Bytes largest = pattern(LINKWELL_MAX_MESSAGE, 9);
  const Bytes frame = data_frame(largest);
  stream.insert(stream.end(), frame.begin(), frame.end());
  // Written in full before any code is read; the codes and the message wait in the link until the
  // test asks.
  ASSERT_TRUE(peer->write_raw_bytewise(stream));
  EXPECT_EQ(wait_codes(kSlot, 2), Codes({kSocketSet, kAuthenticated}));
  Bytes buffer;
  EXPECT_EQ(poll_recv(kSlot, buffer, LINKWELL_MAX_MESSAGE), LINKWELL_MAX_MESSAGE);
  EXPECT_EQ(buffer, largest);
}

// Seven frames go out in one write and only the last may have a visible effect. The framing of
// each is valid, which is why the link can skip the contents and stay connected; a broken length
// would end the connection.
TEST_F(LinkTest, MalformedAndUnknownFramesAreSkipped) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  Bytes stream;
  wire::append_frame(stream, wire::Kind::Data, {});                                // empty DATA
  // 1449 bytes still fit in a frame, whose body may have 1512, but are too many for a message.
  wire::append_frame(stream, wire::Kind::Data, pattern(LINKWELL_MAX_MESSAGE + 1, 0));  // oversized
  wire::append_frame(stream, wire::Kind::Ping, Bytes{1, 2, 3});                    // short nonce
  wire::append_frame(stream, wire::Kind::Pong, wire::encode_u64(999));             // never pinged
  wire::append_frame(stream, wire::Kind::Welcome, Bytes{0});                       // repeated
  // Length 4 covers the kind 0x7F and three bytes of body, so the link can step over a kind it
  // does not know.
  const Bytes unknown_kind = {0x04, 0x00, 0x7F, 'n', 'e', 'w'};
  stream.insert(stream.end(), unknown_kind.begin(), unknown_kind.end());
  wire::append_frame(stream, wire::Kind::Data, bytes_of("ok"));
  ASSERT_TRUE(peer->write_raw(stream));
  Bytes buffer;
  // The first message to come out is "ok", so neither the empty nor the oversized DATA reached the
  // client.
  EXPECT_EQ(poll_recv(kSlot, buffer, 64), 2);
  EXPECT_EQ(buffer, bytes_of("ok"));
  EXPECT_EQ(codes_during(kSlot, 50ms), Codes{});
  EXPECT_EQ(send_bytes(kSlot, bytes_of("still up")), 8);
  EXPECT_TRUE(is_frame(peer->read_frame_of_kind(wire::Kind::Data), wire::Kind::Data, bytes_of("still up")));
}

TEST_F(LinkTest, MessagesLeftWhenTheServerClosesStayReadable) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->write_frame(wire::Kind::Data, bytes_of("final score")));
  ASSERT_TRUE(peer->bye());
  // Once this code is out, the link has handled the BYE, so the read below really happens after
  // the end.
  EXPECT_EQ(wait_codes(kSlot, 1), Codes{kDisconnected});
  Bytes buffer(64);
  EXPECT_EQ(network_recv(kSlot, buffer.data(), 64), 11);
  // With the last message taken, the answer turns from a length into NOT_CONNECTED. A client can
  // therefore go on reading after D_CONNECTED until it sees that value.
  EXPECT_EQ(network_recv(kSlot, buffer.data(), 64), kNo);
}

// The opposite of a close by the server: when the client itself stops, what it has not read is
// gone at once.
TEST_F(LinkTest, StopDropsUnreadMessages) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->write_frame(wire::Kind::Data, bytes_of("stale")));
  // The PONG proves the link has read past the DATA.
  const Bytes nonce = wire::encode_u64(5);
  // Without this exchange the stop could come before the DATA was read, and the test would pass
  // without dropping anything.
  ASSERT_TRUE(peer->write_frame(wire::Kind::Ping, nonce));
  ASSERT_TRUE(is_frame(peer->read_frame_of_kind(wire::Kind::Pong), wire::Kind::Pong, nonce));
  network_stop(kSlot);
  Bytes buffer(64);
  EXPECT_EQ(network_recv(kSlot, buffer.data(), 64), kNo);
}

// --- heartbeat, names, pause, slots ------------------------------------------

TEST_F(LinkTest, ForcedHeartbeatGivesRoundTrip) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  EXPECT_EQ(network_get_rtt(kSlot), -1);
  // Taken before the PING is asked for, so the time measured here spans the whole round trip and
  // is an upper limit for the link's own figure.
  const auto asked = Clock::now();
  ASSERT_EQ(network_forced_heartbeat(kSlot), 1);
  const std::optional<wire::Frame> ping = peer->read_frame_of_kind(wire::Kind::Ping);
  ASSERT_TRUE(ping);
  // Sends the PING's own body back, because the link matches a PONG to its PING by the nonce.
  ASSERT_TRUE(peer->write_frame(wire::Kind::Pong, ping->body));
  const auto deadline = Clock::now() + kPatience;
  std::int64_t rtt = -1;
  while ((rtt = network_get_rtt(kSlot)) < 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // The one sample lies within what this test saw pass, whatever the machine's speed.
  const auto most = std::chrono::duration_cast<Millis>(Clock::now() - asked).count();
  EXPECT_GE(rtt, 0);
  EXPECT_LE(rtt, most + 1);  // +1: the link rounds to whole milliseconds
}

TEST_F(LinkTest, IdleLinkPings) {
  Timeouts timeouts = kLong;
  timeouts.idle_ping = 50ms;
  set_timeouts_for_tests(timeouts);
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  // None of the PINGs is answered, and still the next one comes. The silence limit of 60 s keeps
  // the missing answers from ending the test early.
  for (int i = 0; i < 3; ++i) {
    const std::optional<wire::Frame> ping = peer->read_frame_of_kind(wire::Kind::Ping);
    ASSERT_TRUE(ping) << "no PING after idling, round " << i;
    EXPECT_EQ(ping->body.size(), 8u);
  }
}

TEST_F(LinkTest, NicknameGoesInHelloOrName) {
  network_init(kSlot, "guid-8", "Old", 43);  // a second init replaces the identity
  // No connection exists yet, so the name is just stored and travels in the HELLO.
  network_setname(kSlot, "Neko");
  ASSERT_EQ(start(), 1);
  wire::Hello hello;
  std::optional<FakePeer> peer = server_.accept_hello(&hello);
  ASSERT_TRUE(peer);
  EXPECT_EQ(hello.guid, "guid-8");
  EXPECT_EQ(hello.version, 43);
  EXPECT_EQ(hello.nickname, "Neko");

  // The HELLO is out: a new name waits for WELCOME 0, as the server takes NAME
  // from accepted players only.
  ASSERT_EQ(wait_codes(kSlot, 1), Codes{kSocketSet});
  network_setname(kSlot, "Kaki");
  // The short wait is expected to run out. A timeout does not harm the stream, so the same peer
  // can go on reading.
  EXPECT_FALSE(peer->read_frame(100ms)) << "NAME went out before WELCOME";
  ASSERT_TRUE(peer->welcome(0));
  ASSERT_EQ(wait_codes(kSlot, 1), Codes{kAuthenticated});
  std::optional<wire::Frame> name = peer->read_frame_of_kind(wire::Kind::Name);
  ASSERT_TRUE(name);
  EXPECT_EQ(wire::decode_name(name->body), "Kaki");

  // The link is authenticated now, so this name goes out as a NAME frame of its own without
  // waiting for anything.
  network_setname(kSlot, "Mikan");
  name = peer->read_frame_of_kind(wire::Kind::Name);
  ASSERT_TRUE(name);
  EXPECT_EQ(wire::decode_name(name->body), "Mikan");
}

// Pause ends the connection as a stop does, with BYE and close, but reports no D_CONNECTED. Resume
// works once after a pause that ended something, and returns 0 when there was no pause or the link
// is already up.
TEST_F(LinkTest, PauseClosesQuietlyAndResumeReconnects) {
  const std::string port = server_.port();
  EXPECT_EQ(network_resume(kSlot, "127.0.0.1", port.c_str()), 0) << "nothing to resume";
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  network_pause(kSlot);
  EXPECT_TRUE(is_frame(peer->read_frame_of_kind(wire::Kind::Bye), wire::Kind::Bye, Bytes{0}));
  EXPECT_TRUE(peer->wait_for_eof());
  peer->shutdown_write();
  // Watched after both sides have closed, the moment at which a stop would report its code.
  EXPECT_EQ(codes_during(kSlot, 100ms), Codes{}) << "pause is quiet";
  EXPECT_EQ(send_bytes(kSlot, bytes_of("x")), kNo);

  network_pause(kSlot);  // a second pause keeps the wish to come back
  ASSERT_EQ(network_resume(kSlot, "127.0.0.1", port.c_str()), 1);
  std::optional<FakePeer> again = server_.accept_hello();
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->welcome(0));
  EXPECT_EQ(wait_codes(kSlot, 2), Codes({kSocketSet, kAuthenticated}));
  EXPECT_EQ(network_resume(kSlot, "127.0.0.1", port.c_str()), 0) << "already up";
}

// A pause on an idle slot must not count as a wish to come back, or resume would open a connection
// the client never had.
TEST_F(LinkTest, PauseWhenIdleLeavesNothingToResume) {
  network_pause(kSlot);
  EXPECT_EQ(network_resume(kSlot, "127.0.0.1", server_.port().c_str()), 0);
  EXPECT_FALSE(server_.accept(50ms));
}

TEST_F(LinkTest, CloseForgetsTheSlot) {
  std::optional<FakePeer> peer = authenticate();
  ASSERT_TRUE(peer);
  // Still says BYE to the server, although the slot forgets its identity and its codes at once.
  network_close(kSlot);
  EXPECT_TRUE(is_frame(peer->read_frame_of_kind(wire::Kind::Bye), wire::Kind::Bye, Bytes{0}));
  peer->shutdown_write();
  EXPECT_EQ(codes_during(kSlot, 100ms), Codes{}) << "a forgotten slot reports nothing";
  // The slot now behaves like one that was never set up, until the next network_init.
  EXPECT_EQ(start(), 0);
  ASSERT_EQ(network_init(kSlot, "guid-9", "Back", kVersion), 1);
  EXPECT_EQ(codes_during(kSlot, 50ms), Codes{}) << "codes of the old identity leaked";
  EXPECT_TRUE(authenticate());
}

TEST_F(LinkTest, SlotsAreIndependent) {
  // The highest valid slot, so the upper end of the range is used for real as well.
  constexpr std::int32_t kOther = LINKWELL_SLOT_COUNT - 1;
  ASSERT_EQ(network_init(kOther, "guid-other", "Other", kVersion), 1);
  // Both slots use the same server, one after the other. The first is fully authenticated before
  // the second starts, so each peer surely belongs to its slot.
  std::optional<FakePeer> first = authenticate(kSlot);
  std::optional<FakePeer> other = authenticate(kOther);
  ASSERT_TRUE(first && other);
  ASSERT_TRUE(other->write_frame(wire::Kind::Data, bytes_of("to other")));
  ASSERT_TRUE(first->write_frame(wire::Kind::Data, bytes_of("to first")));
  Bytes buffer;
  // Read in the order of writing, yet from different slots: mixed-up queues would show as the
  // wrong text, since both messages have 8 bytes.
  EXPECT_EQ(poll_recv(kOther, buffer, 64), 8);
  EXPECT_EQ(buffer, bytes_of("to other"));
  EXPECT_EQ(poll_recv(kSlot, buffer, 64), 8);
  EXPECT_EQ(buffer, bytes_of("to first"));

  network_stop(kOther);
  EXPECT_TRUE(is_frame(other->read_frame_of_kind(wire::Kind::Bye), wire::Kind::Bye, Bytes{0}));
  other->shutdown_write();
  EXPECT_EQ(wait_codes(kOther, 1), Codes{kDisconnected});
  // With the other slot stopped, this one must still send and must not receive the other's
  // D_CONNECTED.
  EXPECT_EQ(send_bytes(kSlot, bytes_of("alive")), 5);
  EXPECT_EQ(codes_during(kSlot, 50ms), Codes{});
}

}  // namespace
}  // namespace linkwell::test
