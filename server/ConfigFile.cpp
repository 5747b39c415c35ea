/*
 * Loads TOML settings into a ServerConfig, refusing the file at the first problem with a message
 * that names source, line and key. key_rules() builds a table pairing each section and key with a
 * setter that checks the value and stores it; Reader walks the parsed document, looks each key up
 * in that table, and then checks the settings that depend on one another. load_config_text() does
 * all this on a copy of the caller's config and moves it back only on success, so a bad file
 * changes nothing. Keys absent from the file keep the values the config came in with.
 */
#include "server/ConfigFile.h"

#include <toml++/toml.h>

#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include "server/RedisAddress.h"
#include "server/RedisCredentials.h"
#include "server/ServerMessage.h"
#include "server/TextRules.h"
#include "server/WebRoot.h"

namespace poromina::server {
namespace {

// A setter returns why the value is unusable, or nothing when it was taken.
using Problem = std::optional<std::string>;
using Setter = std::function<Problem(const toml::node&, ServerConfig&)>;

// One accepted setting. The names are views, so they must point at text that outlives the rule, as
// the string literals in key_rules() do.
struct KeyRule {
  std::string_view section;
  std::string_view key;
  Setter set;
};

// Both bounds are accepted. They are also what makes the narrowing casts in the assign functions
// harmless, so a rule's range must fit the field it fills.
template <typename Assign>
Setter integer(std::int64_t min, std::int64_t max, Assign assign) {
  // Captures by value, because the setter is stored in the table and runs long after this function
  // has returned.
  return [=](const toml::node& node, ServerConfig& config) -> Problem {
    // Null for any other TOML type, so 30.0 or "30" is refused where 30 is meant.
    const auto* v = node.as_integer();
    const std::string range = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (!v) return "expected " + range;
    // With bounds 1 and 3600, a value of 0 gives "expected an integer from 1 to 3600, got 0".
    if (v->get() < min || v->get() > max) return "expected " + range + ", got " + std::to_string(v->get());
    assign(config, v->get());
    return std::nullopt;
  };
}

// Takes only a TOML true or false; 1 and "true" are refused.
template <typename Assign>
Setter boolean(Assign assign) {
  return [=](const toml::node& node, ServerConfig& config) -> Problem {
    const auto* v = node.as_boolean();
    if (!v) return "expected true or false";
    assign(config, v->get());
    return std::nullopt;
  };
}

// Takes any string, the empty one included. Limits on the content are checked elsewhere:
// game.information has to wait for check_together().
template <typename Assign>
Setter text(Assign assign) {
  return [=](const toml::node& node, ServerConfig& config) -> Problem {
    const auto* v = node.as_string();
    if (!v) return "expected a string";
    assign(config, v->get());
    return std::nullopt;
  };
}

// A redis://HOST:PORT[/DB] address, kept as written.
template <typename Assign>
Setter redis_address(Assign assign) {
  // The parsed address is thrown away; parsing serves to refuse a bad one while its line in the
  // file is still known.
  return [=](const toml::node& node, ServerConfig& config) -> Problem {
    const auto* v = node.as_string();
    if (!v) return "expected a redis://HOST:PORT[/DB] address";
    std::string why;
    if (!parse_redis_address(v->get(), &why)) return why;
    assign(config, v->get());
    return std::nullopt;
  };
}

// Unlike redis_address(), this stores the parsed endpoint, not the text.
template <typename Assign>
Setter endpoint(Assign assign) {
  return [=](const toml::node& node, ServerConfig& config) -> Problem {
    const auto* v = node.as_string();
    if (!v) return "expected a string \"HOST:PORT\"";
    std::string why;
    const auto parsed = parse_endpoint(v->get(), &why);
    if (!parsed) return why;
    assign(config, *parsed);
    return std::nullopt;
  };
}

// Makes relative paths independent of the folder the server was started in, by joining them to
// base_dir. Whether the path exists is not looked at here.
template <typename Assign>
Setter path(const std::filesystem::path& base_dir, Assign assign) {
  return [=](const toml::node& node, ServerConfig& config) -> Problem {
    const auto* v = node.as_string();
    if (!v) return "expected a path string";
    const std::filesystem::path p(v->get());
    // With base_dir /etc/game, "www" becomes /etc/game/www and "/srv/www" stays as it is. An empty
    // string stays empty: joined, it would become the folder itself and no longer read as unset,
    // which the certificate checks below rely on.
    assign(config, p.empty() || p.is_absolute() ? p : base_dir / p);
    return std::nullopt;
  };
}

// A value that is not a string and a name that is no level both end as an empty optional, so one
// message covers the two.
template <typename Assign>
Setter log_level(Assign assign) {
  return [=](const toml::node& node, ServerConfig& config) -> Problem {
    const auto* v = node.as_string();
    const auto level = v ? parse_log_level(v->get()) : std::nullopt;
    if (!level) return "expected \"error\", \"warning\" or \"info\"";
    assign(config, *level);
    return std::nullopt;
  };
}

// TOML integers are signed 64-bit, so no value in a file can exceed this. That is why
// set_population() tests only the lower bound, and why its casts to unsigned lose nothing.
constexpr std::int64_t kMaxPopulation = std::numeric_limits<std::int64_t>::max();

// Accepts either one number for all laps or an array with one number per lap. In both cases
// lap_population ends up with exactly kLapCount entries, each at least 1.
Problem set_population(const toml::node& node, ServerConfig& config) {
  const std::string range = "from 1 to " + std::to_string(kMaxPopulation);
  if (const auto* v = node.as_integer()) {
    if (v->get() < 1) return "expected a population " + range;
    // Replaces the list with kLapCount copies of the one value.
    config.world.lap_population.assign(kLapCount, static_cast<std::uint64_t>(v->get()));
    return std::nullopt;
  }
  const auto* list = node.as_array();
  // A shorter or longer array is refused rather than padded or cut.
  if (!list || list->size() != static_cast<std::size_t>(kLapCount)) {
    return "expected an integer or an array of " + std::to_string(kLapCount) + " integers, one per lap";
  }
  // Collected aside so that the config's list is replaced only once every entry has passed.
  std::vector<std::uint64_t> values;
  for (const auto& item : *list) {
    const auto* v = item.as_integer();
    if (!v || v->get() < 1) return "every lap's population must be an integer " + range;
    values.push_back(static_cast<std::uint64_t>(v->get()));
  }
  config.world.lap_population = std::move(values);
  return std::nullopt;
}

// Host names and addresses the page may be pointed at besides its own.
Problem set_link_hosts(const toml::node& node, ServerConfig& config) {
  // An empty array is valid and leaves no extra hosts.
  const auto* list = node.as_array();
  if (!list) return "expected an array of host names";
  std::vector<std::string> hosts;
  for (const auto& item : *list) {
    const auto* v = item.as_string();
    // The null test comes first, since an entry that is not a string has no text to check.
    if (!v || !is_link_host(v->get())) {
      return "every entry must be a host name or address (letters, digits, '.', '-', ':'), without port or scheme";
    }
    hosts.push_back(v->get());
  }
  // Replaces the earlier list instead of adding to it, so the file states the whole set.
  config.status.link_hosts = std::move(hosts);
  return std::nullopt;
}

// Builds the table of every setting the file may hold; a key without a row here is an error in
// apply(). The section a key sits in does not decide where its value goes: game.chat_threads fills
// link, and world.kills_per_second_per_address fills addresses.
std::vector<KeyRule> key_rules(const std::filesystem::path& base_dir) {
  using C = ServerConfig;
  using I = std::int64_t;
  // The upper bounds follow the target types where those are narrow: 32767 for the 16-bit signed
  // prefecture and country, 65535 for the port. Widening a range means checking the cast beside
  // it. The order of rows has no effect, as each pair of names appears once.
  return {
      {"game", "listen", endpoint([](C& c, Endpoint e) { c.game_listen = std::move(e); })},
      {"game", "websocket_listen",
       [](const toml::node& node, C& c) -> Problem {
         const auto* v = node.as_string();
         if (!v) return "expected a string \"HOST:PORT\", or \"\" for no WebSocket listener";
         // Handled before parsing, because here an empty string is a real choice: it removes a
         // listener the incoming config may already have. This is why the key has a setter of its
         // own instead of using endpoint().
         if (v->get().empty()) {
           c.websocket.listen.reset();
           return std::nullopt;
         }
         std::string why;
         auto parsed = parse_endpoint(v->get(), &why);
         if (!parsed) return why;
         c.websocket.listen = std::move(*parsed);
         return std::nullopt;
       }},
      {"game", "websocket_certificate_file",
       path(base_dir, [](C& c, std::filesystem::path p) { c.websocket.certificate_file = std::move(p); })},
      {"game", "websocket_private_key_file",
       path(base_dir, [](C& c, std::filesystem::path p) { c.websocket.private_key_file = std::move(p); })},
      {"game", "min_version", integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                      [](C& c, I v) { c.admission.min_version = static_cast<std::int32_t>(v); })},
      {"game", "max_players", integer(1, 1'000'000, [](C& c, I v) { c.admission.max_players = static_cast<std::size_t>(v); })},
      {"game", "max_nickname_bytes",
       integer(1, 255, [](C& c, I v) { c.admission.max_nickname_bytes = static_cast<std::size_t>(v); })},
      {"game", "hello_timeout_seconds", integer(1, 3600, [](C& c, I v) { c.link.hello_timeout = std::chrono::seconds(v); })},
      {"game", "idle_timeout_seconds", integer(1, 3600, [](C& c, I v) { c.link.idle_timeout = std::chrono::seconds(v); })},
      {"game", "max_rejected_messages",
       integer(1, 1'000'000, [](C& c, I v) { c.link.max_rejected_messages = static_cast<std::size_t>(v); })},
      {"game", "max_chat_bytes", integer(1, static_cast<I>(kMaxMessageBytes),
                                         [](C& c, I v) { c.link.max_chat_bytes = static_cast<std::size_t>(v); })},
      {"game", "chat_hold_ms", integer(0, 60'000, [](C& c, I v) { c.link.chat_hold = std::chrono::milliseconds(v); })},
      {"game", "chat_threads", integer(1, 64, [](C& c, I v) { c.link.chat_threads = static_cast<std::size_t>(v); })},
      {"game", "max_unwelcomed_connections",
       integer(1, 1'000'000, [](C& c, I v) { c.admission.max_unwelcomed_connections = static_cast<std::size_t>(v); })},
      {"game", "unwelcomed_connections_per_address",
       integer(1, 1'000'000, [](C& c, I v) { c.admission.unwelcomed_per_address = static_cast<std::size_t>(v); })},
      {"game", "max_prefecture", integer(1, 32767, [](C& c, I v) { c.requests.max_prefecture = static_cast<std::int16_t>(v); })},
      {"game", "max_country", integer(1, 32767, [](C& c, I v) { c.requests.max_country = static_cast<std::int16_t>(v); })},
      {"game", "chat_lines_per_minute",
       integer(0, 6000, [](C& c, I v) { c.requests.chat_lines_per_minute = static_cast<double>(v); })},
      {"game", "chat_burst", integer(1, 1000, [](C& c, I v) { c.requests.chat_burst = static_cast<std::size_t>(v); })},
      {"game", "chat_players_per_address",
       integer(0, 1'000'000, [](C& c, I v) { c.addresses.chat_players = static_cast<std::size_t>(v); })},
      {"game", "new_players_per_address_per_minute",
       integer(0, 1'000'000, [](C& c, I v) { c.addresses.new_players_per_minute = static_cast<double>(v); })},
      {"game", "new_players_per_address_burst",
       integer(1, 1'000'000, [](C& c, I v) { c.addresses.new_players_burst = static_cast<std::size_t>(v); })},
      {"game", "information", text([](C& c, std::string v) { c.information = std::move(v); })},
      {"status", "listen", endpoint([](C& c, Endpoint e) { c.status.listen = std::move(e); })},
      {"status", "maintenance", boolean([](C& c, bool v) { c.status.maintenance = v; })},
      {"status", "public_host", text([](C& c, std::string v) { c.status.public_host = std::move(v); })},
      {"status", "public_port", integer(0, 65535, [](C& c, I v) { c.status.public_port = static_cast<std::uint16_t>(v); })},
      {"status", "workers", integer(1, 1024, [](C& c, I v) { c.status.workers = static_cast<std::size_t>(v); })},
      {"status", "connections_per_address",
       integer(1, 100'000, [](C& c, I v) { c.status.connections_per_address = static_cast<std::size_t>(v); })},
      {"status", "max_connections",
       integer(1, 1'000'000, [](C& c, I v) { c.status.max_connections = static_cast<std::size_t>(v); })},
      {"status", "request_timeout_seconds",
       integer(1, 3600, [](C& c, I v) { c.status.request_timeout = std::chrono::seconds(v); })},
      {"status", "certificate", path(base_dir, [](C& c, std::filesystem::path p) { c.status.certificate_file = std::move(p); })},
      {"status", "private_key", path(base_dir, [](C& c, std::filesystem::path p) { c.status.private_key_file = std::move(p); })},
      {"status", "web_root", path(base_dir, [](C& c, std::filesystem::path p) { c.status.web_root = std::move(p); })},
      {"status", "link_hosts", set_link_hosts},
      {"world", "population", set_population},
      {"world", "chat_lines", integer(0, 10'000, [](C& c, I v) { c.world.chat_lines = static_cast<std::size_t>(v); })},
      {"world", "kills_per_second",
       integer(1, 10'000, [](C& c, I v) { c.world.kills_per_second = static_cast<std::uint32_t>(v); })},
      {"world", "report_window_seconds",
       integer(1, 3600, [](C& c, I v) { c.world.report_window_seconds = static_cast<std::uint32_t>(v); })},
      {"world", "kills_per_second_per_address",
       integer(1, 10'000'000, [](C& c, I v) { c.addresses.kills_per_second = static_cast<std::uint32_t>(v); })},
      {"world", "ranking_rows", integer(1, 1000, [](C& c, I v) { c.world.ranking_rows = static_cast<std::size_t>(v); })},
      {"storage", "data_dir", path(base_dir, [](C& c, std::filesystem::path p) { c.data_dir = std::move(p); })},
      {"storage", "redis", redis_address([](C& c, const std::string& v) { c.redis = v; })},
      {"storage", "redis_read", redis_address([](C& c, const std::string& v) { c.redis_read = v; })},
      {"storage", "redis_daily", redis_address([](C& c, const std::string& v) { c.redis_daily = v; })},
      {"storage", "redis_user",
       [](const toml::node& node, C& c) -> Problem {
         const auto* v = node.as_string();
         // An empty name is refused with the same message as a wrong type; leaving the key out is
         // the way to set no user.
         if (!v || v->get().empty()) return "expected a Redis user name";
         c.redis_user = v->get();
         return std::nullopt;
       }},
      {"storage", "redis_password_file",
       [base_dir](const toml::node& node, C& c) -> Problem {
         const auto* v = node.as_string();
         if (!v || v->get().empty()) return "expected the path of a file holding the Redis password";
         const std::filesystem::path p(v->get());
         std::string why;
         // The file is read while the config loads, so the config carries the password itself and
         // a file that yields none fails the whole load. base_dir is captured by value because
         // this setter outlives the call to key_rules().
         auto password = read_password_file(p.is_absolute() ? p : base_dir / p, &why);
         if (!password) return why;
         c.redis_password = std::move(*password);
         return std::nullopt;
       }},
      {"log", "level", log_level([](C& c, LogLevel v) { c.log_level = v; })},
      {"storage", "backup_dir", path(base_dir, [](C& c, std::filesystem::path p) { c.backup.dir = std::move(p); })},
      {"storage", "backup_interval_minutes",
       integer(0, 7 * 24 * 60, [](C& c, I v) { c.backup.interval = std::chrono::minutes(v); })},
      {"storage", "backup_keep", integer(1, 10'000, [](C& c, I v) { c.backup.keep = static_cast<std::size_t>(v); })},
      {"admin", "listen", endpoint([](C& c, Endpoint e) { c.admin.metrics_listen = std::move(e); })},
      {"chat", "blocked_words_file", path(base_dir, [](C& c, std::filesystem::path p) { c.blocked_words_file = std::move(p); })},
      {"storage", "flush_interval_ms",
       integer(10, 60'000, [](C& c, I v) { c.flush_interval = std::chrono::milliseconds(v); })},
  };
}

// Applies one parsed document to one config. The methods that return false do so through fail(),
// so error() holds the reason whenever read() has failed.
class Reader {
 public:
  // source_name serves only as the prefix of error messages; base_dir goes into the path rules.
  Reader(std::string_view source_name, const std::filesystem::path& base_dir)
      : source_(source_name), rules_(key_rules(base_dir)) {}

  // All single values are stored before check_together() runs, since that check needs the final
  // combination whatever order the keys come in. The first problem ends the reading and may leave
  // config half filled, which is why the caller passes a copy.
  bool read(const toml::table& root, ServerConfig& config) {
    for (const auto& [section_key, section_node] : root) {
      const auto* section = section_node.as_table();
      // Reached by a key written above the first [section] header, such as a bare listen = "...".
      if (!section) return fail(section_node.source(), std::string(section_key.str()), "expected a [table]");
      for (const auto& [key, node] : *section) {
        if (!apply(section_key.str(), key.str(), node, config)) return false;
      }
    }
    return check_together(root, config);
  }

  const std::string& error() const { return error_; }

  // Returns false so that a caller can report and leave in one statement. A message reads like
  // "server.toml:12: game.max_players: expected an integer from 1 to 1000000, got 0".
  bool fail(const toml::source_region& where, const std::string& key, const std::string& problem) {
    error_ = source_ + ":" + std::to_string(where.begin.line) + ": " + key + ": " + problem;
    return false;
  }

 private:
  // Looks the pair up by a plain scan of the rules. The joined name is only for messages.
  bool apply(std::string_view section, std::string_view key, const toml::node& node, ServerConfig& config) {
    const std::string name = std::string(section) + "." + std::string(key);
    for (const auto& rule : rules_) {
      if (rule.section != section || rule.key != key) continue;
      if (auto problem = rule.set(node, config)) return fail(node.source(), name, *problem);
      return true;
    }
    // Unknown keys are errors, so a misspelt setting is noticed instead of silently keeping its
    // old value. A nested table such as [game.extra] ends here too, as the key "extra".
    return fail(node.source(), name, "unknown setting");
  }

  // Settings that limit one another; reported at the line of the later one.
  bool check_together(const toml::table& root, const ServerConfig& config) {
    // A limit can be broken by a value the file never mentions, one that came in with the config.
    // There is no node to point at then, so the document's own position is used.
    const auto where = [&](std::string_view section, std::string_view key) {
      const auto* node = root.at_path(std::string(section) + "." + std::string(key)).node();
      return node ? node->source() : root.source();
    };
    // The room for chat text depends on the longest nickname allowed, so neither value can be
    // judged alone. Raising max_nickname_bytes in the file can therefore fail on a max_chat_bytes
    // that was not touched.
    const std::size_t chat_limit = chat_bytes_limit(config.admission.max_nickname_bytes);
    if (config.link.max_chat_bytes > chat_limit) {
      return fail(where("game", "max_chat_bytes"), "game.max_chat_bytes",
                  "at most " + std::to_string(chat_limit) + " with game.max_nickname_bytes = " +
                      std::to_string(config.admission.max_nickname_bytes) + ", so a chat line fits one message");
    }
    // Validity is tested first, so encode_information() is called only with valid UTF-8; an empty
    // result from it means the text cannot be sent.
    if (!is_valid_utf8(config.information) || !encode_information(config.information)) {
      return fail(where("game", "information"), "game.information",
                  "must be valid UTF-8 of at most " + std::to_string(kMaxMessageBytes - 4) + " bytes");
    }
    // True when exactly one of the two is set; both or neither is fine.
    if (config.status.certificate_file.empty() != config.status.private_key_file.empty()) {
      // The complaint names the setting that is present, because the absent one has no line in the
      // file.
      const bool has_cert = !config.status.certificate_file.empty();
      return fail(where("status", has_cert ? "certificate" : "private_key"),
                  has_cert ? "status.certificate" : "status.private_key",
                  "HTTPS needs both status.certificate and status.private_key");
    }
    return check_websocket(root, config);
  }

  // The same both-or-neither rule as for HTTPS, applied to the WebSocket listener's own pair of
  // files.
  bool check_websocket(const toml::table& root, const ServerConfig& config) {
    const bool has_cert = !config.websocket.certificate_file.empty();
    // The two sides are equal when both files are set or both are missing.
    if (has_cert == !config.websocket.private_key_file.empty()) return true;
    // Names the half that was given; the same dotted name then finds its node in the document.
    const std::string key = has_cert ? "game.websocket_certificate_file" : "game.websocket_private_key_file";
    const auto* node = root.at_path(key).node();
    return fail(node ? node->source() : root.source(), key,
                "wss needs both game.websocket_certificate_file and game.websocket_private_key_file");
  }

  std::string source_;
  std::vector<KeyRule> rules_;
  // Empty until fail() fills it.
  std::string error_;
};

}  // namespace

// Relative paths in the text are resolved against base_dir. The config passed in supplies the
// value of every key the text leaves out, so a caller wanting defaults must pass a config that
// holds them. error may be null.
bool load_config_text(std::string_view text, std::string_view source_name, const std::filesystem::path& base_dir,
                      ServerConfig& config, std::string* error) {
  Reader reader(source_name, base_dir);
  // The reader stores values as it goes, so it works on this copy and a late error cannot leave
  // the caller with a mix of old and new settings.
  ServerConfig candidate = config;
  try {
    const toml::table root = toml::parse(text, source_name);
    if (!reader.read(root, candidate)) {
      if (error) *error = reader.error();
      return false;
    }
  } catch (const toml::parse_error& e) {
    // Syntax errors arrive as an exception and get the same source and line prefix as fail()
    // gives, but no key, since none may have been read yet.
    if (error) {
      *error = std::string(source_name) + ":" + std::to_string(e.source().begin.line) + ": " +
               std::string(e.description());
    }
    return false;
  }
  // Reached only after every key and every joint check has passed.
  config = std::move(candidate);
  return true;
}

// Makes the config file's own folder the base for relative paths. For a bare "server.toml" that
// folder is empty, so such paths stay relative to the working directory.
bool load_config_file(const std::filesystem::path& file, ServerConfig& config, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = file.string() + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  // An empty file gives empty text, which is a valid document: no key is applied and the joint
  // checks still run.
  text << in.rdbuf();
  return load_config_text(text.str(), file.string(), file.parent_path(), config, error);
}

}  // namespace poromina::server
