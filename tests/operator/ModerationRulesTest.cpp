// The moderation rules on their own: address ranges, the word list file and
// its matching, and the console's requests and targets as typed.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "server/AdminRequest.h"
#include "server/ConfigFile.h"
#include "server/Moderation.h"
#include "server/PlayerKey.h"
#include "tests/server/TestSupport.h"

namespace poromina::server {
namespace {

// Each case parses the range and then tests one address against it. A prefix of /24 compares the
// first three parts of an IPv4 address, so 113.77 lies inside and 114.1 outside; /0 compares
// nothing and takes in every IPv4 address.
TEST(AddressRange, ParsesAndMatchesByPrefix) {
  struct Case {
    const char* range;
    const char* address;
    bool inside;
  };
  for (const Case c : {
           Case{"203.0.113.0/24", "203.0.113.77", true},
           Case{"203.0.113.9/24", "203.0.113.200", true},  // host bits of the base do not matter
           Case{"203.0.113.0/24", "203.0.114.1", false},
           Case{"10.1.2.3", "10.1.2.3", true},
           Case{"10.1.2.3", "10.1.2.4", false},
           Case{"0.0.0.0/0", "198.51.100.1", true},
           Case{"2001:db8::/32", "2001:db8:1234::", true},
           Case{"2001:db8::/32", "2001:db9::", false},
           Case{"10.0.0.0/8", "2001:db8::", false},  // families never match
       }) {
    SCOPED_TRACE(std::string(c.range) + " " + c.address);
    std::string why;
    const auto range = parse_address_range(c.range, &why);
    // Stops before range is dereferenced, with the parser's reason in the message.
    ASSERT_TRUE(range) << why;
    EXPECT_EQ(range->contains(asio::ip::make_address(c.address)), c.inside);
  }
  // text gives the range with its host bits cleared, so different spellings of one range come out
  // the same.
  EXPECT_EQ(parse_address_range("203.0.113.9/24", nullptr)->text(), "203.0.113.0/24");
}

// Besides plain mistakes, this covers prefixes past 32 bits, left empty, negative or followed by a
// letter. The IPv6 /96 is refused too: connections are known by their /64, so a longer prefix
// could not be told apart.
TEST(AddressRange, RefusesWhatIsNotARange) {
  for (const char* bad : {"", "example.org", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/8x", "2001:db8::/96",
                          "::ffff:10.0.0.1", "10.0.0.0/-1"}) {
    SCOPED_TRACE(bad);
    // Empty at the start of each case, so a text found afterwards must come from this refusal.
    std::string why;
    EXPECT_FALSE(parse_address_range(bad, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(Moderation, BansByKeyAndByTheAddressKeyOfTheConnection) {
  ModerationList list;
  // Bans are held by player key, not by guid, so the guid has to be converted before it goes into
  // the list or is looked up.
  list.banned.insert(player_key(test::guid(1)));
  list.banned_ranges.insert("198.51.100.0/24");
  list.banned_ranges.insert("2001:db8:aa::/48");
  const Moderation rules(list);
  EXPECT_TRUE(rules.is_banned(player_key(test::guid(1)), "127.0.0.1"));
  EXPECT_FALSE(rules.is_banned(player_key(test::guid(2)), "127.0.0.1"));
  // From here on the player's key is not banned, so the address alone decides.
  EXPECT_TRUE(rules.is_banned(player_key(test::guid(2)), "198.51.100.7"));
  EXPECT_TRUE(rules.is_banned(player_key(test::guid(2)), "2001:db8:aa:1::/64"));  // IPv6 peers go by their /64
  // The /48 fixes the first three groups, and this address differs in the third: ab instead of aa.
  EXPECT_FALSE(rules.is_banned(player_key(test::guid(2)), "2001:db8:ab::/64"));
  // An address that cannot be read matches no range, and it must not throw either.
  EXPECT_FALSE(rules.is_banned(player_key(test::guid(2)), "not an address"));
}

TEST(Moderation, BlockedWordsMatchAnywhereAsciiLettersInEitherCase) {
  ModerationList list;
  // The entry itself has a capital letter, so matching "SPAM" and "spammer" needs case to be
  // ignored in the list as well as in the line.
  list.words = {"Spam", "ばか"};
  const Moderation rules(list);
  EXPECT_TRUE(rules.blocks("buy SPAM now"));
  EXPECT_TRUE(rules.blocks("spammer"));
  EXPECT_TRUE(rules.blocks("おまえばかだ"));  // no spaces between words in Japanese
  EXPECT_FALSE(rules.blocks("hello"));
  // Rules made without a list block nothing.
  EXPECT_FALSE(Moderation().blocks("spam"));
}

TEST(WordList, ReadsLinesSkippingCommentsAndNamesABadLine) {
  test::TempDir dir;
  const auto file = dir.path() / "words.txt";
  // Covers a comment, an empty line, spaces around a word and a Windows line ending. None of these
  // may end up in the words, as a stray carriage return would keep "spam" from matching.
  std::ofstream(file) << "# blocked in chat\n\n  spam  \r\nscam\n";
  std::string why;
  const auto words = read_word_list(file, &why);
  ASSERT_TRUE(words) << why;
  EXPECT_EQ(*words, (std::vector<std::string>{"spam", "scam"}));

  std::ofstream(file) << "fine\nbad\x01word\n";
  EXPECT_FALSE(read_word_list(file, &why));
  EXPECT_NE(why.find("words.txt:2"), std::string::npos) << why;
  // The bytes ff and fe never occur in UTF-8, so this line is not valid text and the whole file is
  // refused.
  std::ofstream(file) << "ok\n\xff\xfe\n";
  EXPECT_FALSE(read_word_list(file, &why));
  EXPECT_FALSE(read_word_list(dir.path() / "missing.txt", &why));
  EXPECT_NE(why.find("missing.txt"), std::string::npos);
}

// The last field has two uses: for a good line it is the exact argument, for a bad one a piece of
// the error text. The verb is compared for good lines only, so the bad ones just carry Status as a
// filler.
TEST(AdminRequestLine, ParsesCommandsAndNamesWhatIsWrong) {
  struct Case {
    const char* line;
    bool ok;
    AdminRequest::Verb verb;
    const char* argument_or_problem;
  };
  using V = AdminRequest::Verb;
  for (const Case c : {
           Case{"status", true, V::Status, ""},
           Case{"status\n", true, V::Status, ""},
           Case{"mute abc", true, V::Mute, "abc"},
           Case{"say  Hello,   players ", true, V::Say, "Hello,   players"},
           Case{"maintenance on", true, V::Maintenance, "on"},
           Case{"backup", true, V::Backup, ""},
           Case{"frobnicate", false, V::Status, "unknown command \"frobnicate\""},
           Case{"", false, V::Status, "no command"},
           Case{"mute", false, V::Status, "mute needs an argument"},
           Case{"ban a b", false, V::Status, "takes one argument"},
           Case{"say", false, V::Status, "say needs a text"},
           Case{"status now", false, V::Status, "takes no argument"},
           Case{"maintenance maybe", false, V::Status, "on or off"},
           Case{"say a\tb", false, V::Status, "not one line"},
       }) {
    SCOPED_TRACE(c.line);
    std::string why;
    const auto request = parse_admin_request(c.line, &why);
    // Stops at a mismatch, so the branch below dereferences request only when it holds a value.
    ASSERT_EQ(request.has_value(), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(request->verb, c.verb);
      EXPECT_EQ(request->argument, c.argument_or_problem);
    } else {
      EXPECT_NE(why.find(c.argument_or_problem), std::string::npos) << why;
    }
  }
  // One character over the limit. The null pointer shows that a caller who does not want the
  // reason may leave it out, even on a refusal.
  EXPECT_FALSE(parse_admin_request(std::string(kMaxAdminRequest + 1, 'x'), nullptr));
}

// The second argument says whether an address range is acceptable as a target. A guid and a player
// key are both understood without it.
TEST(AdminRequestTarget, GuidKeyOrRange) {
  std::string why;
  const auto by_guid = parse_admin_target(test::guid(3), false, &why);
  ASSERT_TRUE(by_guid) << why;
  EXPECT_EQ(by_guid->player_key, player_key(test::guid(3)));
  EXPECT_EQ(by_guid->label.find(test::guid(3)), std::string::npos) << "the whole guid is not shown";
  const auto by_key = parse_admin_target(player_key(test::guid(3)), false, &why);
  ASSERT_TRUE(by_key) << why;
  // Both spellings lead to the same key, so a ban made with one can be lifted with the other.
  EXPECT_EQ(by_key->player_key, by_guid->player_key);
  const auto range = parse_admin_target("192.0.2.1/24", true, &why);
  ASSERT_TRUE(range) << why;
  // The host part is cleared, as in AddressRange, so any address within the /24 typed with that
  // prefix gives this text.
  EXPECT_EQ(range->range, "192.0.2.0/24");
  EXPECT_FALSE(parse_admin_target("192.0.2.1", false, &why));  // only bans take ranges
  // Ranges are allowed here, but the word is neither a range nor a player, and the message speaks
  // of the guid.
  EXPECT_FALSE(parse_admin_target("someone", true, &why));
  EXPECT_NE(why.find("not a guid"), std::string::npos);
  EXPECT_FALSE(parse_admin_target("192.0.2.1/40", true, &why));
}

}  // namespace
}  // namespace poromina::server

namespace poromina::server {
namespace {

TEST(OperatorSettings, AdminListenAndWordListFromTheFile) {
  ServerConfig config;
  std::string why;
  // The second argument is the name used for the file and the third the folder it lies in. The
  // relative words.txt is resolved against that folder, which gives the full path expected below.
  ASSERT_TRUE(load_config_text("[admin]\nlisten = \"127.0.0.1:9464\"\n[chat]\nblocked_words_file = \"words.txt\"\n",
                               "server.toml", "/etc/poromina", config, &why))
      << why;
  // metrics_listen is optional and has to be present before it is dereferenced on the next line.
  ASSERT_TRUE(config.admin.metrics_listen);
  EXPECT_EQ(to_string(*config.admin.metrics_listen), "127.0.0.1:9464");
  EXPECT_EQ(config.blocked_words_file, std::filesystem::path("/etc/poromina/words.txt"));
  EXPECT_FALSE(ServerConfig().admin.metrics_listen) << "no metrics unless asked for";

  ServerConfig bad;
  // A port without a host is refused, and the message names the setting by section and key, so the
  // operator can find it in the file.
  EXPECT_FALSE(load_config_text("[admin]\nlisten = \"9464\"\n", "server.toml", "/etc/poromina", bad, &why));
  EXPECT_NE(why.find("admin.listen"), std::string::npos) << why;
}

}  // namespace
}  // namespace poromina::server
