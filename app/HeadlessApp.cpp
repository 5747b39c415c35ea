#include "app/HeadlessApp.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "app/HeadlessDriver.h"
#include "app/Scenes.h"
#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/prefs/PrefsDatabase.h"

namespace poromina::app {
namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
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

}  // namespace

std::string default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::string(xdg) + "/poromina";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home) + "/.local/share/poromina";
  }
  return ".poromina";
}

int run_headless(const CommandLine& cl, std::ostream& err) {
  DriverOptions options;
  options.fast = cl.fast;
  options.seconds = cl.seconds;
  if (!cl.script_file.empty()) {
    const auto text = read_file(cl.script_file);
    if (!text) {
      err << "poromina: cannot read script " << cl.script_file << "\n";
      return 1;
    }
    std::string why;
    auto lines = parse_script(*text, cl.script_file, &why);
    if (!lines) {
      err << "poromina: " << why << "\n";
      return 2;
    }
    options.script = std::move(*lines);
    options.script_name = cl.script_file;
  }

  auto log_to_err = [&err](std::string_view line) { err << line << "\n"; };
  std::string why;
  const std::string data_dir = cl.data_dir.empty() ? default_data_dir() : cl.data_dir;
  auto prefs = platform::PrefsDatabase::open(data_dir, log_to_err, &why);
  if (!prefs) {
    err << "poromina: " << why << "\n";
    return 1;
  }

  engine::RealClock real_clock;
  engine::VirtualClock virtual_clock;
  const engine::Clock& clock = cl.fast ? static_cast<const engine::Clock&>(virtual_clock) : real_clock;
  drivers::HeadlessBackend backend(cl.screen);
  engine::EngineConfig config;
  config.language = cl.language.value_or(language_from_environment());
  config.seed = cl.seed.value_or(std::random_device{}());
  engine::Engine engine(config, backend, clock);
  engine.services().prefs = &prefs->prefs();
  engine.services().masked_prefs = &prefs->masked();
  engine.add_log_sink(log_to_err);
  if (!cl.trace_file.empty() && !engine.trace().open_file(cl.trace_file)) {
    err << "poromina: cannot write trace " << cl.trace_file << "\n";
    return 1;
  }

  register_scenes(engine);
  engine.load_first_scene("startscene");
  HeadlessDriver driver(engine, cl.fast ? &virtual_clock : nullptr, clock, std::move(options));
  const int status = driver.run();
  if (status != 0) err << "poromina: " << driver.error() << "\n";
  return status;
}

}  // namespace poromina::app
