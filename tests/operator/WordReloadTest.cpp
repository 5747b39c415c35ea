// The word list read again on a reload of the settings (what SIGHUP does),
// with the server in this process.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "server/ServerMessage.h"
#include "tests/server/LoopbackServerFixture.h"

namespace poromina::server {
namespace {

using test::chat_message;

std::string text_of(const std::optional<std::vector<std::uint8_t>>& line) {
  return line ? std::string(line->begin(), line->end()) : std::string();
}

class WordReloadTest : public test::LoopbackServerFixture {};

TEST_F(WordReloadTest, ReloadTakesTheNewListAndTheStoreKeepsIt) {
  const auto words = dir_.path() / "words.txt";
  std::ofstream(words) << "spam\n";
  ServerConfig c;
  c.data_dir = dir_.path() / "data";
  c.requests.chat_lines_per_minute = 0;
  c.blocked_words_file = words;
  start(c);
  auto alice = player(1);
  auto bob = player(2);

  std::ofstream(words) << "fraud\n";
  server_->reload(c);
  // The list is read and applied off the game thread, a moment later: a
  // line with the new word, then a marker, until the marker is the first
  // line bob gets.
  bool filtered = false;
  for (int round = 0; round < 200 && !filtered; ++round) {
    const std::string marker = "marker " + std::to_string(round);
    alice->data(chat_message("fraud " + std::to_string(round)));
    alice->data(chat_message(marker));
    const std::string first = text_of(bob->next_data(reply_code::kSendChat));
    ASSERT_FALSE(first.empty());
    if (first.find(marker) != std::string::npos) {
      filtered = true;
    } else {
      ASSERT_NE(text_of(bob->next_data(reply_code::kSendChat)).find(marker), std::string::npos);
    }
  }
  EXPECT_TRUE(filtered) << "lines with the new word still go out";
  alice->data(chat_message("spam is allowed again"));
  EXPECT_NE(text_of(bob->next_data(reply_code::kSendChat)).find("spam is allowed again"), std::string::npos);
  EXPECT_TRUE(logged({"chat: 1 blocked words from"}));

  // A restart without the file set applies the list the world store kept.
  server_.reset();
  c.blocked_words_file.clear();
  start(c);
  auto carol = player(3);
  auto dave = player(4);
  carol->data(chat_message("fraud again"));
  carol->data(chat_message("after"));
  EXPECT_NE(text_of(dave->next_data(reply_code::kSendChat)).find("after"), std::string::npos);
}

TEST_F(WordReloadTest, AWordListThatCannotBeReadStopsTheStart) {
  ServerConfig c;
  c.data_dir = dir_.path() / "data";
  c.blocked_words_file = dir_.path() / "missing.txt";
  std::string error;
  EXPECT_FALSE(EmbeddedServer::start(c, &error, [](std::string_view) {}));
  EXPECT_NE(error.find("chat.blocked_words_file"), std::string::npos) << error;
  EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
}

}  // namespace
}  // namespace poromina::server
