/*
 * Checks, without an engine or a network, how the request address gets its time and how the text
 * of the status file is taken apart. Fixed calendar times go into the address builder. Whole file
 * bodies go into the reader, whose maintenance flag, host, port and line count are compared
 * together, and line splitting is also tried alone on mixed endings.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "startscene/StatusFile.h"
#include "startscene/StatusUrl.h"

namespace poromina {
namespace {

// Takes the year and month as written; std::tm counts years from 1900 and months from 0, so March
// 2024 is stored as 124 and 2.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(StatusUrl, AddsTheTimeWithTheRightSeparator) {
  const std::tm time = at(2024, 3, 9, 17, 5, 2);
  // A base without "?" gets "?t=", and one with it gets "&t=", even when nothing follows the "?".
  struct Case {
    const char* base;
    const char* url;
  } cases[] = {
      {"https://example.jp/minformation/mossbank11.txt", "https://example.jp/minformation/mossbank11.txt?t=20240309170502"},
      {"https://example.jp/minformation/mossbank11.txt?v=2",
       "https://example.jp/minformation/mossbank11.txt?v=2&t=20240309170502"},
      {"https://example.jp/a?", "https://example.jp/a?&t=20240309170502"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusUrl::request_url(c.base, time), c.url) << c.base;
}

TEST(StatusUrl, TimestampIsFourteenDigitsOnATwentyFourHourClock) {
  EXPECT_EQ(StatusUrl::timestamp(at(1999, 12, 31, 23, 59, 59)), "19991231235959");
  // Every field is padded with zeros: January is "01" and midnight "000000".
  EXPECT_EQ(StatusUrl::timestamp(at(2030, 1, 1, 0, 0, 0)), "20300101000000");
  // The current time changes from run to run, so only the length can be checked.
  EXPECT_EQ(StatusUrl::timestamp(StatusUrl::local_now()).size(), 14u);
}

// For host and port, nullopt means the line was not there, while "" means it was there and empty.
struct FileCase {
  const char* name;
  std::string body;
  bool maintenance;
  std::optional<std::string> host;
  std::optional<std::string> port;
  std::size_t lines;
};

TEST(StatusFile, ReadsMaintenanceHostAndPort) {
  // Maintenance ends the reading at the first line, so a body of three lines counts 1 and sets
  // neither host nor port. With two byte-order marks, the one left over makes the first line
  // differ from "1", and all three lines are read.
  const FileCase cases[] = {
      {"three_lines", "0\nexample.jp\n7000\n", false, "example.jp", "7000", 3},
      {"no_final_terminator", "0\nexample.jp\n7000", false, "example.jp", "7000", 3},
      {"crlf", "0\r\nexample.jp\r\n7000\r\n", false, "example.jp", "7000", 3},
      {"cr", "0\rexample.jp\r7000\r", false, "example.jp", "7000", 3},
      {"extra_lines", "0\nexample.jp\n7000\nnews\n\nmore", false, "example.jp", "7000", 6},
      {"empty_host_and_port_are_set", "0\n\n\n", false, "", "", 3},
      {"other_text_is_not_maintenance", "yes\nexample.jp\n7000\n", false, "example.jp", "7000", 3},
      {"maintenance", "1\nexample.jp\n7000\n", true, std::nullopt, std::nullopt, 1},
      {"maintenance_alone", "1", true, std::nullopt, std::nullopt, 1},
      {"two_lines", "0\nexample.jp\n", false, "example.jp", std::nullopt, 2},
      {"empty", "", false, std::nullopt, std::nullopt, 0},
      // An editor's byte-order mark must not hide maintenance; only one goes.
      {"bom_maintenance", "\xEF\xBB\xBF" "1\nexample.jp\n7000\n", true, std::nullopt, std::nullopt, 1},
      {"bom_crlf", "\xEF\xBB\xBF" "0\r\nexample.jp\r\n7000\r\n", false, "example.jp", "7000", 3},
      {"second_bom_stays", "\xEF\xBB\xBF\xEF\xBB\xBF" "1\nexample.jp\n7000\n", false, "example.jp", "7000", 3},
      {"bom_inside_stays", "0\n\xEF\xBB\xBF" "example.jp\n7000\n", false, "\xEF\xBB\xBF" "example.jp", "7000", 3},
  };
  for (const FileCase& c : cases) {
    const StatusFile s = StatusFile::read(c.body);
    EXPECT_EQ(s.maintenance, c.maintenance) << c.name;
    EXPECT_EQ(s.host, c.host) << c.name;
    EXPECT_EQ(s.port, c.port) << c.name;
    EXPECT_EQ(s.lines.size(), c.lines) << c.name;
  }
}

// "\r\n" is one ending, but "\n\r" is two with an empty line between them. In the first text "\n"
// ends "a", "\r" ends "", "\r\n" ends "b", and the last two "\n" end "c" and "".
TEST(StatusFile, MixedLineEndingsSplitAlike) {
  const std::vector<std::string> expected{"a", "", "b", "c", ""};
  EXPECT_EQ(StatusFile::split_lines("a\n\rb\r\nc\n\n"), expected);
  EXPECT_EQ(StatusFile::split_lines("a\r\rb\nc\r\n\r"), expected);
}

}  // namespace
}  // namespace poromina
