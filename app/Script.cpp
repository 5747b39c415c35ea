/*
 * Turns script text into ScriptLine records before anything runs. parse_script() strips comments
 * and blanks from each line, and read_line() picks the command by its first word, checks the
 * number of words and converts them. The first bad line ends the parse with its reason, so a
 * caller gets the whole script or none of it. Just the form is checked here; whether an object,
 * scene or option exists is found out when the line is carried out.
 */
#include "app/Script.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace poromina::app {
namespace {

// from_chars also reads "nan" and "inf"; a wait of either would never end.
bool number(const std::string& text, double& out) {
  // The whole word must be used up: "1.5s" stops at the "s" and is refused, as is a value out of
  // range.
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// "2.5" is refused because reading stops at the point. Negative values pass, so the caller checks
// the sign.
bool whole(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// Carriage returns count as blanks because getline() leaves them on lines that end in CR LF.
std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Reads one command; an empty string is success, anything else the reason.
std::string read_line(const std::string& line, ScriptLine& out) {
  // On failure `out` may be half filled; parse_script() drops it.
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  auto need = [&](std::size_t n, const char* form) -> std::string {
    return words.size() == n ? std::string() : std::string("expected: ") + form;
  };
  using K = ScriptLine::Kind;
  if (verb == "wait") {
    out.kind = K::Wait;
    if (auto e = need(1, "wait SECONDS"); !e.empty()) return e;
    if (!number(words[0], out.seconds) || out.seconds < 0) return "wait needs a number of seconds";
  } else if (verb == "tap" || verb == "tap-world") {
    out.kind = verb == "tap" ? K::Tap : K::TapWorld;
    if (auto e = need(2, "tap X Y"); !e.empty()) return e;
    if (!number(words[0], out.x) || !number(words[1], out.y)) return "tap needs two numbers";
  } else if (verb == "drag") {
    out.kind = K::Drag;
    // The optional word is taken off first, so "drag 0 0 100 0 hold" then passes the same
    // four-word check as the plain form.
    if (words.size() == 5 && words[4] == "hold") {
      out.hold = true;
      words.pop_back();
    }
    if (auto e = need(4, "drag X1 Y1 X2 Y2 [hold]"); !e.empty()) return e;
    if (!number(words[0], out.x) || !number(words[1], out.y) || !number(words[2], out.to_x) ||
        !number(words[3], out.to_y)) {
      return "drag needs four numbers";
    }
  } else if (verb == "wheel") {
    out.kind = K::Wheel;
    if (auto e = need(3, "wheel X Y PIXELS"); !e.empty()) return e;
    if (!number(words[0], out.x) || !number(words[1], out.y) || !number(words[2], out.pixels)) {
      return "wheel needs three numbers";
    }
  } else if (verb == "release") {
    out.kind = K::Release;
    if (auto e = need(0, "release"); !e.empty()) return e;
  } else if (verb == "tap-object" || verb == "click") {
    out.kind = verb == "click" ? K::Click : K::TapObject;
    if (auto e = need(1, "click NAME_OR_PATH"); !e.empty()) return e;
    out.target = words[0];
  } else if (verb == "type") {
    out.kind = K::Type;
    if (words.empty()) return "expected: type NAME_OR_PATH TEXT";
    out.target = words[0];
    // The text is the rest of the line as written, inner spaces kept.
    const std::size_t at = line.find(words[0], line.find(verb) + verb.size()) + words[0].size();
    // `at` is the position just past the target, and one separator is dropped: "type Name a  b"
    // gives "a  b", and "type Name" gives an empty text. The search for the target starts after
    // the verb, so letters inside "type" cannot match it.
    out.text = at < line.size() ? line.substr(at + 1) : std::string();
  } else if (verb == "select") {
    out.kind = K::Select;
    if (auto e = need(2, "select NAME_OR_PATH INDEX"); !e.empty()) return e;
    out.target = words[0];
    // The upper bound depends on the dropdown, so the driver checks it when the line runs.
    if (!whole(words[1], out.index) || out.index < 0) return "select needs an option index";
  } else if (verb == "wait-scene") {
    out.kind = K::WaitScene;
    if (auto e = need(2, "wait-scene NAME SECONDS"); !e.empty()) return e;
    out.target = words[0];
    if (!number(words[1], out.seconds) || out.seconds < 0) return "wait-scene needs a number of seconds";
  } else if (verb == "capture") {
    out.kind = K::Capture;
    if (auto e = need(1, "capture FILE.png"); !e.empty()) return e;
    out.target = words[0];
    // Words read with >> are never empty, so front() has a character to read.
    if (out.target.find('/') != std::string::npos || out.target.front() == '.') {
      return "capture takes a file name inside the data folder";
    }
  } else if (verb == "pause" || verb == "resume" || verb == "quit") {
    out.kind = verb == "pause" ? K::Pause : verb == "resume" ? K::Resume : K::Quit;
    if (auto e = need(0, verb.c_str()); !e.empty()) return e;
  } else {
    return "unknown command \"" + verb + "\"";
  }
  return {};
}

}  // namespace

// `error` must not be null when a line can fail; it is written only then. A text without commands
// gives an empty list, which is not the same as nullopt.
std::optional<std::vector<ScriptLine>> parse_script(const std::string& text, const std::string& file_name,
                                                    std::string* error) {
  std::vector<ScriptLine> lines;
  std::istringstream in(text);
  int number_of_line = 0;
  for (std::string raw; std::getline(in, raw);) {
    // Counted before blank and comment lines are skipped, so messages give the line's place in the
    // file.
    ++number_of_line;
    std::string line = raw;
    // A '#' cuts the line wherever it stands, also inside the text of a type command.
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    line = trim(line);
    if (line.empty()) continue;
    ScriptLine parsed;
    parsed.line_number = number_of_line;
    parsed.source = line;
    if (std::string why = read_line(line, parsed); !why.empty()) {
      *error = file_name + ":" + std::to_string(number_of_line) + ": " + line + ": " + why;
      return std::nullopt;
    }
    lines.push_back(std::move(parsed));
  }
  return lines;
}

}  // namespace poromina::app
