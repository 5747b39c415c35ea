/*
 * Turns trace events into short lines for a person watching. Each event is sorted by its kind and
 * handed to a handler, which picks out the few cases worth telling and drops the rest. A scene
 * event changes the name that later lines carry in front, so events must arrive in the order they
 * happened. Received messages come as hex text and are decoded here before their figures are told.
 */
#include "app/PlayNarrator.h"

#include <array>
#include <string_view>
#include <utility>

namespace poromina::app {
namespace {

using Json = engine::Trace::Json;

// These two are compared with the result of network_info calls; other results are passed over in
// silence.
constexpr int kAuthenticationCompletion = 100;
constexpr int kDisconnected = 13;
constexpr std::uint16_t kPopulationCode = 101;
// The end of the last field read in on_recv: lap starts at byte 18 and takes 2.
constexpr std::size_t kPopulationBytes = 20;

std::string human_scene(const std::string& name) {
  if (name == "startscene") return "start scene";
  if (name == "gamescene") return "game scene";
  if (name == "endscene") return "end scene";
  return name;
}

// The start scene's notices, by template name.
std::optional<std::string_view> notice_text(std::string_view name) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kNotices = {{
      {"PanelOnMaintenance", "notice: the server is in maintenance"},
      {"PanelCannotConnect", "notice: cannot connect to the server (Retry tries again)"},
      {"PanelRequireUpdate", "notice: an app update is required"},
      {"PanelServerFull", "notice: the server is full"},
  }};
  // Matching by prefix lets a name with something added, such as "PanelServerFull2", still find
  // its notice.
  for (const auto& [panel, text] : kNotices) {
    if (name.starts_with(panel)) return text;
  }
  return std::nullopt;
}

// Capital letters count as invalid, which makes hex_number give nothing.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Little-endian number of `width` bytes at byte `at` of a hex text.
std::optional<std::uint64_t> hex_number(const std::string& hex, std::size_t at, std::size_t width) {
  // Two characters make a byte: 8 bytes at byte 2 need at least 20 characters. The width must not
  // exceed 8, the size of the result.
  if (hex.size() < 2 * (at + width)) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const int high = hex_digit(hex[2 * (at + i)]);
    const int low = hex_digit(hex[2 * (at + i) + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first byte is the lowest. "6500" gives 6 * 16 + 5 = 101, then 0 shifted by 8, so 101 in
    // all.
    value |= static_cast<std::uint64_t>(high * 16 + low) << (8 * i);
  }
  return value;
}

}  // namespace

std::string with_thousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left. For 1234567 that is before
    // index 1 (six left) and index 4 (three left); the test for i > 0 keeps 123 from starting with
    // one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// std::endl flushes, so each line appears as it happens.
void PlayNarrator::say(const std::string& line) { out_ << scene_ << ": " << line << std::endl; }

void PlayNarrator::on_event(const Json& event) {
  const std::string kind = event.value("event", "");
  if (kind == "scene") {
    scene_ = human_scene(event.value("name", ""));
    out_ << scene_ << std::endl;
  } else if (kind == "spawn") {
    on_spawn(event.value("name", ""), event.value("path", ""));
  } else if (kind == "native") {
    on_native(event);
  } else if (kind == "recv") {
    on_recv(event.value("hex", ""));
  } else if (kind == "active" && event.value("value", false)) {
    // Only switching on is told; an object being hidden passes without a line.
    on_shown(event.value("path", ""));
  } else if (kind == "text" && event.value("path", "") == "Canvas/text1") {
    // A new text in the nickname label counts as showing it, so the request is told again.
    on_shown("Canvas/text1");
  } else if (kind == "open_url") {
    say("opening " + event.value("url", ""));
  } else if (kind == "share") {
    say("share sheet with " + event.value("link", ""));
  }
}

void PlayNarrator::on_shown(const std::string& path) {
  if (path == "Canvas/text1") say("asks for a nickname");
  if (path == "Canvas/text2") say("asks for a country");
  if (path == "Canvas/text3") say("asks for a prefecture");
  if (path == "Canvas/loading") say("loading");
}

void PlayNarrator::on_spawn(const std::string& name, const std::string& path) {
  if (!path.starts_with("Canvas/")) return;
  // Notices are looked up first because their names also begin with "Panel" and would otherwise
  // get the general line.
  if (const auto notice = notice_text(name)) {
    say(std::string(*notice));
  } else if (name.starts_with("Panel")) {
    say("panel " + name);
  }
}

void PlayNarrator::on_native(const Json& event) {
  const std::string call = event.value("call", "");
  // Both branches yield a temporary, which the reference keeps alive to the end of the method.
  // Without arguments it is null and fails the is_array tests below.
  const Json& args = event.contains("args") ? event["args"] : Json();
  // Count and types are checked before get, which throws on a value that is not text.
  if (call == "network_setname" && args.is_array() && args.size() == 2 && args[1].is_string()) {
    say("nickname " + args[1].get<std::string>());
  } else if (call == "network_start" && args.is_array() && args.size() == 3 && args[1].is_string() && args[2].is_string()) {
    say("connecting to " + args[1].get<std::string>() + ":" + args[2].get<std::string>());
  } else if (call == "network_info") {
    const int code = event.value("result", 0);
    if (code == kAuthenticationCompletion) say("signed in");
    if (code == kDisconnected) say("disconnected");
  }
}

void PlayNarrator::on_recv(const std::string& hex) {
  // An unreadable code is an empty optional, which also differs from kPopulationCode, so it leaves
  // here too.
  if (hex_number(hex, 0, 2) != kPopulationCode || hex.size() < 2 * kPopulationBytes) return;
  const auto population = hex_number(hex, 2, 8);
  const auto total = hex_number(hex, 10, 4);
  const auto rank = hex_number(hex, 14, 4);
  const auto lap = hex_number(hex, 18, 2);
  // Only the population decides whether there is news: a changed rank or lap with the same
  // population stays silent. The first message is told because last_population_ starts empty.
  if (!population || !total || !rank || !lap || population == last_population_) return;
  last_population_ = population;
  say(with_thousands(*population) + " goblins left; you: " + with_thousands(*total) + " (rank " +
      with_thousands(*rank) + "), lap " + std::to_string(*lap));
}

}  // namespace poromina::app
