/*
 * Feeds messages written as hex to decode_client_request and checks the outcome, then the decoded
 * values of two of them. Each message opens with a two-byte code, low byte first, so 6400 is code
 * 100, and the code decides which fields must follow.
 */
#include "server/ClientRequest.h"

#include <gtest/gtest.h>

#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

using test::hex;
using Outcome = DecodedRequest::Outcome;

TEST(ClientRequest, LengthAndValueChecks) {
  struct Case {
    const char* name;
    std::string bytes;
    Outcome outcome;
  };
  // Codes 99 and 111 sit just outside 100 and 110, the lowest and highest accepted here. The bytes
  // ffff read as -1: refused as a kill count or ranking type, accepted as a prefecture or country.
  const Case cases[] = {
      {"information", "6400", Outcome::Ok},
      {"population with bytes after the code", "6700 ffff", Outcome::Ok},
      {"one byte has no whole code", "67", Outcome::Malformed},
      {"prefecture set", "6500 0d00", Outcome::Ok},
      {"prefecture set without its value", "6500 0d", Outcome::Malformed},
      {"kill report", "6800 0500 0d00 0100", Outcome::Ok},
      {"kill report one byte short", "6800 0500 0d00 01", Outcome::Malformed},
      {"negative kill count", "6800 ffff 0d00 0100", Outcome::Malformed},
      {"negative prefecture is allowed (none chosen)", "6800 0500 ffff ffff", Outcome::Ok},
      {"ranking peripheral", "6900 0200", Outcome::Ok},
      {"ranking type 3", "6900 0300", Outcome::Malformed},
      {"ranking without type", "6900", Outcome::Malformed},
      {"prefecture ranking", "6a00 0100", Outcome::Ok},
      {"country ranking negative type", "6b00 ffff", Outcome::Malformed},
      {"chat abc", "6c00 0300 616263", Outcome::Ok},
      {"chat text ends exactly at the end", "6c00 0100 61", Outcome::Ok},
      {"chat text longer than the message", "6c00 0400 616263", Outcome::Malformed},
      {"chat without length", "6c00 03", Outcome::Malformed},
      {"chat text not UTF-8", "6c00 0100 ff", Outcome::Malformed},
      {"login count", "6d00", Outcome::Ok},
      {"chat history", "6e00", Outcome::Ok},
      {"code 99", "6300", Outcome::UnknownCode},
      {"code 111", "6f00", Outcome::UnknownCode},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_client_request(hex(c.bytes));
    EXPECT_EQ(decoded.outcome, c.outcome) << c.name << ": " << decoded.problem;
    // A request must be present exactly when the outcome is Ok.
    EXPECT_EQ(decoded.request.has_value(), c.outcome == Outcome::Ok) << c.name;
  }
}

TEST(ClientRequest, FieldsAreLittleEndianAndSigned) {
  const auto report = decode_client_request(hex("6800 3412 0d00 feff"));
  // Stops the test before an empty request could be dereferenced below.
  ASSERT_EQ(report.outcome, Outcome::Ok);
  const auto& r = std::get<ExterminationReport>(*report.request);
  // Bytes 34 12 give 0x1234; feff is 0xfffe, which is -2 as a signed 16-bit value.
  EXPECT_EQ(r.kills, 0x1234);
  EXPECT_EQ(r.prefecture, 13);
  EXPECT_EQ(r.country, -2);

  // The length 3 covers 616263 only; the trailing ffff must not reach the text.
  const auto chat = decode_client_request(hex("6c00 0300 616263 ffff"));
  ASSERT_EQ(chat.outcome, Outcome::Ok);
  EXPECT_EQ(std::get<ChatSend>(*chat.request).text, "abc");
}

}  // namespace
}  // namespace poromina::server
