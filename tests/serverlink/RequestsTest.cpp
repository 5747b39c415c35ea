/*
 * Checks the bytes each request puts on the wire and the conditions under which nothing is sent.
 * One table of calls and expected hex feeds three tests: the exact layout once authenticated, no
 * send and no buffer write in the earlier connection states, and the send result passed back as it
 * is. A separate test finds the chat size limit, which depends on the text after invalid UTF-8 has
 * been replaced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "common/Constants.h"
#include "tests/serverlink/LinkHarness.h"

namespace poromina {
namespace {

using linkwell::scripted::ScriptedLink;
using test::Bytes;
using test::hex;

struct RequestCase {
  const char* name;
  // The result is optional because send_chat answers nullopt for a text over its limit. The texts
  // in this table all fit, so an int is expected for each row.
  std::function<std::optional<int>(GameServerScript&)> call;
  const char* wire;
};

// The session's prefecture is 13 and its country -1 while these run.
const RequestCase kRequests[] = {
    {"information", [](GameServerScript& l) { return l.information_request(); }, "64 00"},
    {"prefecture_setting", [](GameServerScript& l) { return l.prefecture_setting(); }, "65 00 0D 00"},
    {"country_setting_negative", [](GameServerScript& l) { return l.country_setting(); }, "66 00 FF FF"},
    {"population", [](GameServerScript& l) { return l.population_request(); }, "67 00"},
    {"extermination", [](GameServerScript& l) { return l.send_extermination(5, 13, 1); }, "68 00 05 00 0D 00 01 00"},
    {"extermination_negative", [](GameServerScript& l) { return l.send_extermination(-1, -2, -32768); },
     "68 00 FF FF FE FF 00 80"},
    {"ranking_peripheral", [](GameServerScript& l) { return l.ranking_request(Constants::PERIPHERAL); }, "69 00 02 00"},
    {"prefecture_ranking", [](GameServerScript& l) { return l.prefecture_ranking_request(Constants::TOTAL); },
     "6A 00 01 00"},
    {"country_ranking", [](GameServerScript& l) { return l.country_ranking_request(Constants::TOTAL); }, "6B 00 01 00"},
    {"chat_abc", [](GameServerScript& l) { return l.send_chat("abc"); }, "6C 00 03 00 61 62 63"},
    {"chat_empty", [](GameServerScript& l) { return l.send_chat(""); }, "6C 00 00 00"},
    {"chat_multibyte", [](GameServerScript& l) { return l.send_chat("\xC3\xA9\xE6\x97\xA5"); },
     "6C 00 05 00 C3 A9 E6 97 A5"},
    {"chat_invalid_byte", [](GameServerScript& l) { return l.send_chat("a\xFF"); }, "6C 00 04 00 61 EF BF BD"},
    {"chat_encoded_surrogate", [](GameServerScript& l) { return l.send_chat("\xED\xA0\x80"); },
     "6C 00 09 00 EF BF BD EF BF BD EF BF BD"},
    {"login_num", [](GameServerScript& l) { return l.login_num_request(); }, "6D 00"},
    {"request_chat", [](GameServerScript& l) { return l.request_chat(); }, "6E 00"},
};

class Requests : public ::testing::TestWithParam<RequestCase> {
 protected:
  Requests() {
    // prefecture_setting and country_setting take no argument and read these from the session, so
    // they must be set before the call: 13 goes out as 0D 00 and -1 as FF FF.
    h.session().prefecture = 13;
    h.session().country = -1;
  }
  test::LinkHarness h;
};

TEST_P(Requests, SendsExactlyTheLayoutBytes) {
  h.link().cstatus = CONNECTION_STATUS::AUTHENTICATED;
  const Bytes wire = hex(GetParam().wire);
  const std::optional<int> result = GetParam().call(h.link());
  // The scripted link answers a send with the message length.
  EXPECT_EQ(result, std::optional<int>(static_cast<int>(wire.size())));
  const auto sent = ScriptedLink::instance().sent();
  // A request must be a single send; one split in two or sent twice stops here.
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(test::hex_of(sent[0]), test::hex_of(wire));
  // The memory at send_data_pointer is compared as well as the link's own record, so both places
  // must hold the full message.
  const Bytes handed(h.link().send_data_pointer.get(), h.link().send_data_pointer.get() + wire.size());
  EXPECT_EQ(handed, wire);
}

TEST_P(Requests, BeforeAuthenticationSendsNothingAndTouchesNothing) {
  for (CONNECTION_STATUS status : {CONNECTION_STATUS::UNCONNECTION, CONNECTION_STATUS::REQUEST_SESSION,
                                   CONNECTION_STATUS::IN_CONNECTION}) {
    h.link().cstatus = status;
    // The two buffers get different fill values, renewed for each status, so a write to either one
    // shows, and so does a copy of one onto the other.
    h.link().send_data.fill(0xA5);
    std::fill_n(h.link().send_data_pointer.get(), GameServerScript::kBufferSize, 0x5A);
    EXPECT_EQ(GetParam().call(h.link()), std::optional<int>(-1));
    EXPECT_TRUE(std::all_of(h.link().send_data.begin(), h.link().send_data.end(), [](auto b) { return b == 0xA5; }));
    const auto* memory = h.link().send_data_pointer.get();
    EXPECT_TRUE(std::all_of(memory, memory + GameServerScript::kBufferSize, [](auto b) { return b == 0x5A; }));
  }
  // Counted after the loop, so it covers all three states.
  EXPECT_EQ(ScriptedLink::instance().count_calls("network_send"), 0U);
}

TEST_P(Requests, PassesTheSendResultBackUnchanged) {
  h.link().cstatus = CONNECTION_STATUS::AUTHENTICATED;
  // -7 is neither the -1 of a refused request nor a possible message length, so it can only have
  // come from the link's send.
  ScriptedLink::instance().set_send_result(-7);
  EXPECT_EQ(GetParam().call(h.link()), std::optional<int>(-7));
}

INSTANTIATE_TEST_SUITE_P(Table, Requests, ::testing::ValuesIn(kRequests),
                         [](const ::testing::TestParamInfo<RequestCase>& p) { return std::string(p.param.name); });

// Up to 1444 bytes of text are accepted, which makes 1448 with the 2-byte code and 2-byte length.
// A longer text is refused whole, not shortened. The count is taken after replacement: 481 invalid
// bytes become 1443 and are sent as 1447, while 482 become 1446 and are refused.
TEST(ChatLimit, AppliesToTheSanitisedBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> sent_size;  // nullopt: refused
  };
  const std::string four_byte = "\xF0\x9F\x98\x80";
  std::string emoji_1444;
  // 361 characters of 4 bytes make exactly 1444, so one more character is the smallest step past
  // the limit for this text.
  for (int i = 0; i < 361; ++i) emoji_1444 += four_byte;
  const Case cases[] = {
      {"ascii_1444", std::string(1444, 'a'), 1448},
      {"ascii_1445", std::string(1445, 'a'), std::nullopt},
      {"emoji_1444", emoji_1444, 1448},
      {"emoji_1448", emoji_1444 + four_byte, std::nullopt},
      // One invalid byte becomes three: 1441 + 3 fits, 1442 + 3 does not.
      {"ascii_1441_plus_invalid", std::string(1441, 'a') + "\xFF", 1448},
      {"ascii_1442_plus_invalid", std::string(1442, 'a') + "\xFF", std::nullopt},
      {"invalid_481", std::string(481, '\x80'), 1447},
      {"invalid_482", std::string(482, '\x80'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LinkHarness h;
    h.link().cstatus = CONNECTION_STATUS::AUTHENTICATED;
    const std::optional<int> result = h.link().send_chat(c.text);
    const auto sent = ScriptedLink::instance().sent();
    if (!c.sent_size) {
      EXPECT_EQ(result, std::nullopt);
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(result, std::optional<int>(static_cast<int>(*c.sent_size)));
    EXPECT_EQ(sent[0].size(), *c.sent_size);
    // The length field at byte 2 must count the replaced text: 1441 letters and one FF give 1444,
    // not 1442.
    EXPECT_EQ(GameServerScript::EndianBitConverterUInt16(sent[0], 2), *c.sent_size - 4);
  }
}

}  // namespace
}  // namespace poromina
