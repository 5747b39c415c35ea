// Where a page's own query may send it: only a page on loopback follows
// one, and only to loopback or a host its server names.

#include "linkwell/web/PageOverride.h"

#include <gtest/gtest.h>

namespace linkwell::web {
namespace {

// The first four rows have an origin that is not loopback, so they are refused whatever the
// target, even loopback or the page's own host. Every later row starts from a loopback origin,
// which leaves the target alone to decide.
TEST(PageOverride, OnlyALoopbackPageFollowsItsQueryAndOnlyToNamedHosts) {
  const std::vector<std::string> named{"game.example", "2001:db8::7"};
  struct Case {
    const char* name;
    const char* origin;
    const char* target;
    bool followed;
  };
  const Case cases[] = {
      {"the real page sent elsewhere", "https://game.example", "ws://evil.example/link", false},
      {"the real page sent to itself by query", "https://game.example", "wss://game.example/link", false},
      {"the real page sent to loopback", "https://game.example:8443", "ws://127.0.0.1:7000/link", false},
      {"a page whose host only starts like loopback", "http://127.0.0.1.evil.example", "ws://127.0.0.1/link", false},
      {"a developer's page to a local server", "http://127.0.0.1:8080", "ws://127.0.0.1:7001/link", true},
      {"any of 127/8", "http://127.0.0.2:8080", "ws://127.3.4.5:7001/link", true},
      {"localhost to ::1", "http://localhost:8080", "ws://[::1]:7001/link", true},
      {"a developer's page to a named host", "http://[::1]:8080", "wss://Game.Example/link", true},
      {"a named IPv6 address", "http://127.0.0.1:8080", "wss://[2001:db8::7]:443/link", true},
      {"a developer's page to a host nobody named", "http://127.0.0.1:8080", "ws://evil.example/link", false},
      {"a user before the host", "http://127.0.0.1:8080", "ws://127.0.0.1@evil.example/link", false},
      {"a backslash before the host", "http://127.0.0.1:8080", "ws://evil.example\\@127.0.0.1/link", false},
      {"a host like a loopback address", "http://127.0.0.1:8080", "ws://127.0.0.1.evil.example/link", false},
      {"no host", "http://127.0.0.1:8080", "ws:///link", false},
      {"no scheme", "http://127.0.0.1:8080", "evil.example/link", false},
      {"a status file on loopback", "http://127.0.0.1:8080", "http://127.0.0.1:8081/minformation/mossbank11.txt", true},
  };
  for (const Case& c : cases) {
    // An empty optional means the override is followed; otherwise it holds the reason, which the
    // failure message prints.
    const auto refused = override_refused(c.origin, c.target, named);
    EXPECT_EQ(!refused.has_value(), c.followed) << c.name << ": " << refused.value_or("followed");
  }
}

TEST(PageOverride, HostsOfUrls) {
  // The brackets go and the colons inside them stay; only the 7443 after them is a port.
  EXPECT_EQ(url_host("wss://[::1]:7443/link"), "::1");
  EXPECT_EQ(url_host("ws://Game.Example:80"), "game.example");
  // The host ends at the '?' even with no slash before it, so the '@' in the query does not mark a
  // user part.
  EXPECT_EQ(url_host("http://a.example?x=@b"), "a.example");
  // A user part leaves no host at all, rather than the name after the '@'.
  EXPECT_EQ(url_host("ws://u:p@a.example/"), std::nullopt);
  // Only commas separate, so "::1" stays whole, and the gap between two commas adds no empty host.
  EXPECT_EQ(split_hosts("a.example,,::1"), (std::vector<std::string>{"a.example", "::1"}));
  EXPECT_TRUE(split_hosts("").empty());
}

}  // namespace
}  // namespace linkwell::web
