/*
 * Turns the argument list into a CommandLine in one pass from left to right, stopping at the first
 * option it cannot accept. An option with a value consumes the argument after it, and numbers and
 * screen sizes go through helpers that accept a text as a whole or not at all. A repeated value
 * option replaces the earlier value, except --set, whose entries pile up in order. No file is
 * opened here: paths, the URL and the settings stay plain text for the caller.
 */
#include "app/CommandLine.h"

#include <charconv>

namespace poromina::app {
namespace {

template <class T>
bool parse_number(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The end check refuses leftovers, so "12" passes and "12x" fails. Empty text, a leading space
  // or plus sign, and a number too large for T fail through ec.
  return ec == std::errc() && ptr == end;
}

bool parse_screen(const std::string& text, engine::ScreenSize& out) {
  // Splits at the first x: "1080x1920" gives 1080 and 1920, while "1080x19x20" leaves "19x20" for
  // the height, which parse_number refuses. "1080x" leaves an empty height, refused the same way.
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  int w = 0;
  int h = 0;
  if (!parse_number(text.substr(0, x), w) || !parse_number(text.substr(x + 1), h)) return false;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
  out = {w, h};
  return true;
}

}  // namespace

std::string usage_text() {
  return "usage: poromina [--headless | --software] [--fast] [--seed N] [--data-dir DIR] [--config FILE]\n"
         "                [--lang ja|en] [--screen WxH] [--script FILE] [--trace FILE] [--seconds S]\n"
         "                [--status-url URL] [--set KEY=VALUE]...\n"
         "\n"
         "  --headless        run without a window (default: a window when there is a display)\n"
         "  --software        the window draws without the GPU\n"
         "  --fast            frames back to back on a virtual clock (the link still takes real time)\n"
         "  --seed N          start the random source from N, so a --fast run repeats\n"
         "  --data-dir DIR    the player's data (default $XDG_DATA_HOME/poromina or\n"
         "                    ~/.local/share/poromina); the embedded world is in DIR/server\n"
         "  --config FILE     TOML settings (default $XDG_CONFIG_HOME/poromina/config.toml or\n"
         "                    ~/.config/poromina/config.toml, read when it exists)\n"
         "  --lang ja|en      the phone's system language (default from LC_ALL, LC_MESSAGES, LANG)\n"
         "  --screen WxH      the screen in pixels (default 1080x1920; a window 540x960)\n"
         "  --script FILE     commands to play, one a line (see docs/headless.md)\n"
         "  --trace FILE      write every event as JSON Lines; - for standard output\n"
         "  --seconds S       end the run when the clock reaches S (default: when the script ends)\n"
         "  --status-url URL  where the server status is read (https, or http to a loopback host);\n"
         "                    without one the client plays on its embedded local server\n"
         "  --set KEY=VALUE   one setting, over the config file (keys: examples/client.toml)\n"
         "  --version         the version\n"
         "  --help            this text\n"
         "\n"
         "Exit status: 0 normal end (also after SIGINT or SIGTERM), 1 set-up failed,\n"
         "2 bad option, setting or script line.\n";
}

// error must point to a string, since a failure writes through it; success leaves it untouched. A
// failure also drops the fields filled so far.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args, std::string* error) {
  CommandLine cl;
  auto fail = [&](const std::string& message) -> std::optional<CommandLine> {
    *error = message;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so "--config --fast" makes "--fast" the file
    // name. Advancing i here keeps the loop from reading the value as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    // Help and version just set flags; parsing goes on, so a bad option after them still fails the
    // whole line.
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--headless") {
      cl.headless = true;
    } else if (a == "--fast") {
      cl.fast = true;
    } else if (a == "--seed") {
      std::uint64_t seed = 0;
      if (!value(v) || !parse_number(v, seed)) return fail("--seed needs a non-negative whole number");
      // The optional tells a given seed of 0 from no seed at all. The unsigned type makes "-1"
      // fail in parse_number.
      cl.seed = seed;
    } else if (a == "--data-dir") {
      if (!value(cl.data_dir) || cl.data_dir.empty()) return fail("--data-dir needs a folder");
    } else if (a == "--config") {
      if (!value(cl.config_file) || cl.config_file.empty()) return fail("--config needs a file");
    } else if (a == "--lang") {
      if (!value(v) || (v != "ja" && v != "en")) return fail("--lang takes ja or en");
      cl.language = v == "ja" ? engine::SystemLanguage::Japanese : engine::SystemLanguage::English;
    } else if (a == "--screen") {
      if (!value(v) || !parse_screen(v, cl.screen)) return fail("--screen takes WIDTHxHEIGHT, e.g. 1080x1920");
      cl.screen_set = true;
    } else if (a == "--software") {
      cl.software_renderer = true;
    } else if (a == "--script") {
      if (!value(cl.script_file) || cl.script_file.empty()) return fail("--script needs a file");
    } else if (a == "--trace") {
      if (!value(cl.trace_file) || cl.trace_file.empty()) return fail("--trace needs a file, or - for standard output");
    } else if (a == "--seconds") {
      double s = 0;
      // Written as !(s >= 0) because "nan" parses as a double and s < 0 would let it through.
      if (!value(v) || !parse_number(v, s) || !(s >= 0)) return fail("--seconds needs a number of seconds");
      cl.seconds = s;
    } else if (a == "--status-url") {
      // Unlike the folder and file options, an empty value is accepted and still counts as given,
      // so status_url then holds an empty string instead of nullopt.
      if (!value(v)) return fail("--status-url needs a URL");
      cl.status_url = v;
    } else if (a == "--set") {
      // Needs just one = somewhere; the text is stored unsplit, in command-line order.
      if (!value(v) || v.find('=') == std::string::npos) return fail("--set takes KEY=VALUE");
      cl.settings_overrides.push_back(v);
    } else {
      return fail("unknown option " + a);
    }
  }
  return cl;
}

}  // namespace poromina::app
