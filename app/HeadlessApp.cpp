#include "app/HeadlessApp.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>

#include "app/AdSettings.h"
#include "app/HeadlessDriver.h"
#include "app/PlayNarrator.h"
#include "app/Scenes.h"
#include "app/WindowBackend.h"
#include "platform/ads/SimulatedAdSdk.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/http/HttpClient.h"
#include "platform/image/ImageCodec.h"
#include "platform/prefs/KeptPrefs.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsLoader.h"
#include "server/EmbeddedServer.h"

namespace poromina::app {
namespace {

std::optional<std::string> read_file(const std::string& path, std::string* why) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *why = "--script " + path + " is a folder; give the script file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  *why = "cannot read script " + path;
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

engine::SystemLanguage language_from_environment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      return std::string_view(v).starts_with("ja") ? engine::SystemLanguage::Japanese
                                                   : engine::SystemLanguage::English;
    }
  }
  return engine::SystemLanguage::English;
}

// The embedded server logs from its own threads into the same stream as the
// engine; whole lines, one writer at a time.
class LockedLines {
 public:
  explicit LockedLines(std::ostream& out) : out_(out) {}
  void write(std::string_view prefix, std::string_view line) {
    const std::lock_guard lock(mutex_);
    out_ << prefix << line << "\n";
  }

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

// Defaults, then the config file (--config, else the default location if it
// exists), then --set and --status-url.
std::optional<platform::Settings> load_app_settings(const CommandLine& cl, std::ostream& err) {
  platform::SettingsSources sources;
  if (!cl.config_file.empty()) sources.config_file = cl.config_file;
  sources.environment = platform::process_environment();
  sources.overrides = cl.settings_overrides;
  sources.status_url = cl.status_url;
  std::string why;
  std::optional<platform::Settings> settings = platform::load_settings(sources, &why);
  if (!settings) err << "poromina: " << why << "\n";
  return settings;
}

platform::HttpClientOptions http_options(const platform::Settings& settings, LockedLines& diagnostics) {
  platform::HttpClientOptions options;
  // The player sees only the cannot-connect panel; whoever runs the client
  // learns why on stderr.
  options.failure_report = [&diagnostics](std::string_view line) { diagnostics.write("poromina: ", line); };
  options.ca_file = settings.ca_file;
  options.timeout = std::chrono::milliseconds(std::llround(settings.http_timeout_seconds * 1000.0));
  return options;
}

// With no status URL configured the game plays against the reference server
// run in this process, its world kept beside the player's data.
std::unique_ptr<server::EmbeddedServer> start_local_server(const std::string& data_dir,
                                                           const platform::Settings& settings, LockedLines& log,
                                                           std::string* error) {
  server::ServerConfig config;
  config.data_dir = std::filesystem::path(data_dir) / "server";
  config.log_level = server::parse_log_level(settings.local_server_log).value_or(server::LogLevel::warning);
  return server::EmbeddedServer::start(config, error, [&log](std::string_view line) { log.write("server: ", line); });
}

}  // namespace

std::filesystem::path shipped_legacy_key_file() {
  // Installed: <prefix>/bin/poromina reads <prefix>/share/poromina/legacy-prefs.key.
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed =
        program.parent_path() / ".." / "share" / "poromina" / "legacy-prefs.key";
    if (std::filesystem::is_regular_file(installed, ec)) return installed.lexically_normal();
  }
  return POROMINA_SHIPPED_LEGACY_KEY_FILE;
}

std::string default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::string(xdg) + "/poromina";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home) + "/.local/share/poromina";
  }
  return ".poromina";
}

int run_headless(const CommandLine& cl, std::ostream& err, const StopSignals* stop_signals) {
  DriverOptions options;
  options.fast = cl.fast;
  options.seconds = cl.seconds;
  if (stop_signals != nullptr) options.stop_requested = [stop_signals] { return stop_signals->take(); };
  if (!cl.script_file.empty()) {
    std::string why;
    const auto text = read_file(cl.script_file, &why);
    if (!text) {
      err << "poromina: " << why << "\n";
      return kBadConfiguration;
    }
    auto lines = parse_script(*text, cl.script_file, &why);
    if (!lines) {
      err << "poromina: " << why << "\n";
      return kBadConfiguration;
    }
    options.script = std::move(*lines);
    options.script_name = cl.script_file;
  }

  std::optional<platform::Settings> settings = load_app_settings(cl, err);
  if (!settings) return kBadConfiguration;
  if (settings->legacy_key_file.empty()) settings->legacy_key_file = shipped_legacy_key_file().string();

  LockedLines log_lines(err);
  auto log_to_err = [&log_lines](std::string_view line) { log_lines.write("", line); };
  std::string why;
  const std::string data_dir = cl.data_dir.empty() ? default_data_dir() : cl.data_dir;
  // Damage is mended here or shown in the start scene; only a folder that
  // cannot be made, or a store of a newer version, stops the run.
  auto prefs = platform::KeptPrefs::open(data_dir, log_to_err, &why);
  if (!prefs) {
    err << "poromina: " << why << "\n";
    return kSetUpFailed;
  }
  // The narration goes where the trace does not.
  std::ostream& narration = cl.trace_file == "-" ? err : std::cout;
  narration << "data folder: " << data_dir << std::endl;
  PlayNarrator narrator(narration);  // before the engine, which reports to it until it goes

  std::unique_ptr<server::EmbeddedServer> local_server;
  if (settings->status_url.empty()) {
    local_server = start_local_server(data_dir, *settings, log_lines, &why);
    if (!local_server) {
      err << "poromina: cannot start the local server: " << why << "\n";
      return kSetUpFailed;
    }
    settings->status_url = local_server->status_url();
    narration << "local server: world in " << (std::filesystem::path(data_dir) / "server").string() << std::endl;
  }
  platform::HttpClient http(http_options(*settings, log_lines));

  engine::RealClock real_clock;
  engine::VirtualClock virtual_clock;
  const engine::Clock& clock = cl.fast ? static_cast<const engine::Clock&>(virtual_clock) : real_clock;
  RunBackend chosen = make_run_backend(cl, log_to_err, err);
  engine::Backend& backend = *chosen.backend;
  // A window without a script plays until it is closed.
  options.until_quit = chosen.window != nullptr && options.script.empty() && !options.seconds;
  if (auto* headless = dynamic_cast<drivers::HeadlessBackend*>(&backend)) headless->set_frame_writer(&platform::write_png);
  engine::EngineConfig config;
  config.persistent_data_path = data_dir;
  config.language = cl.language.value_or(language_from_environment());
  config.seed = cl.seed.value_or(std::random_device{}());
  engine::Engine engine(config, backend, clock);
  if (chosen.window != nullptr) {
    chosen.window->attach(engine);
    options.keep_rate = true;
  }
  engine.services().prefs = &prefs->prefs();
  engine.services().masked_prefs = &prefs->masked();
  engine.services().prefs_keeper = prefs.get();
  engine.services().http = &http;
  engine.services().settings = &*settings;
  // Made after the engine and gone before it: its panels live in the engine.
  platform::SimulatedAdSdk ads(engine, simulated_ad_options(*settings, config.seed));
  engine.services().ads = &ads;
  // A fast run's game time outruns the machine's clock on purpose.
  if (cl.fast) engine.services().monotonic_clock = &virtual_clock;
  engine.add_log_sink(log_to_err);
  if (!cl.trace_file.empty() && !engine.trace().open_file(cl.trace_file)) {
    err << "poromina: cannot write trace " << cl.trace_file << "\n";
    return kSetUpFailed;
  }
  engine.trace().set_listener([&narrator](const engine::Trace::Json& event) { narrator.on_event(event); });

  register_scenes(engine);
  engine.load_first_scene("startscene");
  HeadlessDriver driver(engine, cl.fast ? &virtual_clock : nullptr, clock, std::move(options));
  const int status = driver.run();
  engine.flush_log();
  if (status != 0) err << "poromina: " << driver.error() << "\n";
  if (!driver.stopped_by().empty()) err << "poromina: " << driver.stopped_by() << ": run ended\n";
  return status;
}

}  // namespace poromina::app
