/*
 * Turns the program's arguments into a CommandLine, lays that over a ServerConfig, and holds the
 * help text. Parsing fills a local value and hands it out only when every argument was good, so a
 * failure leaves the caller's object as it was. Fields that stay empty mean "not given", which is
 * how apply_command_line() knows what to leave alone. For options to win over the config file,
 * apply it after the file has been loaded.
 */
#include "server/CommandLine.h"

#include "server/RedisAddress.h"

namespace poromina::server {

// Expects the arguments without the program's name, since "check" is recognised only at args[0].
// An option given twice keeps its last value, and error may be null.
bool parse_command_line(const std::vector<std::string>& args, CommandLine& out, std::string* error) {
  CommandLine line;
  std::size_t first = 0;
  if (!args.empty() && args[0] == "check") {
    line.check = true;
    first = 1;
  }
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Parsing goes on after a flag, so a bad option later in the line still fails the whole call.
    if (option == "--help" || option == "-h") {
      line.help = true;
      continue;
    }
    if (option == "--migrate") {
      line.migrate = true;
      continue;
    }
    if (option == "--version") {
      line.version = true;
      continue;
    }
    // Tested before the value is looked for, so a misspelt last option is reported as unknown
    // rather than as lacking a value. --world counts as known only after "check". A new option
    // that takes a value must be added here as well as to a branch below.
    const bool known = option == "--listen" || option == "--http" || option == "--websocket" ||
                       option == "--web-root" || option == "--data-dir" || option == "--config" ||
                       option == "--log-level" || option == "--store" || (line.check && option == "--world");
    if (!known) {
      if (error) *error = "unknown option " + option + " (see --help)";
      return false;
    }
    if (i + 1 >= args.size()) {
      if (error) *error = option + " needs a value";
      return false;
    }
    // Steps onto the value; the loop's own ++i then moves to the next option.
    const std::string& value = args[++i];
    if (option == "--store") {
      std::string why;
      // Parsed only to reject a bad address early; the text itself is what gets stored.
      if (!parse_redis_address(value, &why)) {
        if (error) *error = "--store: " + why;
        return false;
      }
      line.store = value;
      continue;
    }
    if (option == "--log-level") {
      line.log_level = parse_log_level(value);
      if (!line.log_level) {
        if (error) *error = "--log-level takes error, warning or info";
        return false;
      }
      continue;
    }
    if (option == "--data-dir" || option == "--config" || option == "--web-root" || option == "--world") {
      if (value.empty()) {
        if (error) *error = option + " needs a non-empty path";
        return false;
      }
      // Picks the field by reference so that one assignment serves all four path options. The path
      // stays as typed and is not joined to any folder, unlike relative paths in the config file.
      auto& path = option == "--data-dir"  ? line.data_dir
                   : option == "--config" ? line.config_file
                   : option == "--world"  ? line.world_file
                                          : line.web_root;
      path = std::filesystem::path(value);
      continue;
    }
    // What is left here is --listen, --http or --websocket, all of them HOST:PORT.
    std::string why;
    auto endpoint = parse_endpoint(value, &why);
    if (!endpoint) {
      if (error) *error = option + ": " + why;
      return false;
    }
    (option == "--listen" ? line.listen : option == "--http" ? line.http : line.websocket) = std::move(*endpoint);
  }
  // Checked after the loop because --store may come after --migrate.
  if (line.migrate && !line.store) {
    if (error) *error = "--migrate needs --store redis://HOST:PORT[/DB] to copy into";
    return false;
  }
  out = std::move(line);
  return true;
}

// Copies only the options that were given. The flags, config_file and world_file have no
// counterpart here and are left for the caller to act on.
void apply_command_line(const CommandLine& line, ServerConfig& config) {
  if (line.listen) config.game_listen = *line.listen;
  if (line.http) config.status.listen = *line.http;
  if (line.websocket) config.websocket.listen = *line.websocket;
  if (line.web_root) config.status.web_root = *line.web_root;
  if (line.data_dir) config.data_dir = *line.data_dir;
  if (line.log_level) config.log_level = *line.log_level;
  if (line.store) config.redis = *line.store;
}

// The option names, defaults and log levels are spelled out by hand, so a change to the parser or
// to a default must be repeated here.
std::string usage_text() {
  return "usage: poromina-server [--listen HOST:PORT] [--http HOST:PORT] [--data-dir DIR] [--config FILE]\n"
         "                       [--websocket HOST:PORT] [--web-root DIR] [--log-level error|warning|info]\n"
         "                       [--store redis://HOST:PORT[/DB]]\n"
         "       poromina-server check [--config FILE | --data-dir DIR | --world FILE]\n"
         "\n"
         "  --listen HOST:PORT  game connections (default 127.0.0.1:7000)\n"
         "  --http HOST:PORT    status file, HTTP or HTTPS (default 127.0.0.1:8080)\n"
         "  --websocket HOST:PORT\n"
         "                      game connections from browsers, on a WebSocket at /link (default: none)\n"
         "  --web-root DIR      the browser game's page, served on the --http port (default: none)\n"
         "  --data-dir DIR      where the world is kept (default ./data)\n"
         "  --config FILE       TOML settings; options given here win over the file\n"
         "  --log-level LEVEL   error, warning or info (default info: every event)\n"
         "  --version           the version\n"
         "  --store redis://HOST:PORT[/DB]\n"
         "                      share one world with every server on that Redis\n"
         "  --migrate           copy the world in DIR into the --store Redis, then exit\n"
         "  --help              this text\n"
         "  check               read the world (DIR/world.sqlite3, or --world FILE) without serving it:\n"
         "                      \"whole: ...\" and exit 0, or \"damaged: ...\" with the reason and exit 1\n"
         "\n"
         "SIGHUP reloads FILE (maintenance, limits, information text, blocked words);\n"
         "SIGUSR1 copies the world into the backup folder now;\n"
         "SIGINT or SIGTERM says BYE to every player, saves and stops (exit 1 if changes were left unsaved).\n"
         "\n"
         "poromina-server admin [--data-dir DIR | --config FILE | --socket PATH] COMMAND\n"
         "                      speaks to the running server (poromina-server admin --help)\n";
}

}  // namespace poromina::server
