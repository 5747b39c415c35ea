#include "app/web/WebApp.h"

#include <charconv>
#include <random>

#include "app/AdSettings.h"
#include "app/Scenes.h"
#include "app/web/PageInfo.h"
#include "linkwell/web/PageOverride.h"
#include "platform/drivers/web/PageCalls.h"
#include "platform/settings/SettingOverride.h"
#include "platform/settings/SettingsLoader.h"

#ifndef POROMINA_WEB_NO_ADS
#include "platform/ads/SimulatedAdSdk.h"
#endif

namespace poromina::app {
namespace {

void log_line(std::string_view line) { pm_log(std::string(line).c_str()); }

// The status file lies beside the page. Over plain http too: whoever could
// change the status file on the way could as well change the page's code.
// A ?status= URL is a setting like any other and checked as one, and only
// followed on a page served from loopback, to loopback: anyone may write a
// link to the real page with a query of their own.
std::optional<platform::Settings> page_settings(std::string* why) {
  std::optional<platform::Settings> settings = platform::load_settings(platform::SettingsSources{}, why);
  if (!settings) return std::nullopt;
  std::optional<std::string> status = page_query("status");
  if (status) {
    if (const auto refused = linkwell::web::override_refused(page_origin(), *status, {})) {
      log_line("?status=" + *status + " is not followed: " + *refused);
      status.reset();
    }
  }
  if (status) {
    if (!platform::apply_status_url_override(*status, &*settings, why)) {
      // Said as the page was given it, not as the desktop's option.
      const std::string option = "--status-url ";
      if (why->starts_with(option)) why->replace(0, option.size(), "?status=");
      return std::nullopt;
    }
  } else {
    settings->status_url = page_origin() + kStatusPath;
  }
  return settings;
}

// ?seed=N as the desktop's --seed: the same seed plays the same draws.
std::uint64_t page_seed() {
  if (const std::optional<std::string> text = page_query("seed")) {
    std::uint64_t seed = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seed);
    if (error == std::errc() && end == text->data() + text->size()) return seed;
    log_line("?seed=" + *text + " is not a number; the seed is random");
  }
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) | device();
}

platform::HttpClientOptions http_options(const platform::Settings& settings) {
  platform::HttpClientOptions options;
  options.failure_report = log_line;
  options.timeout = std::chrono::milliseconds(static_cast<long long>(settings.http_timeout_seconds * 1000.0));
  return options;
}

}  // namespace

std::unique_ptr<WebApp> WebApp::start(std::string* why) {
  std::optional<platform::Settings> settings = page_settings(why);
  if (!settings) return nullptr;
  std::unique_ptr<WebStores> stores = open_web_stores(log_line, why);
  if (!stores) return nullptr;
  engine::EngineConfig config;
  config.language = page_language().starts_with("ja") ? engine::SystemLanguage::Japanese
                                                      : engine::SystemLanguage::English;
  config.seed = page_seed();
  // The browser has no folder of its own; captures are kept by the page under this name.
  config.persistent_data_path = "/poromina";
  return std::unique_ptr<WebApp>(new WebApp(std::move(*settings), std::move(stores), config));
}

WebApp::WebApp(platform::Settings settings, std::unique_ptr<WebStores> stores, engine::EngineConfig config)
    : settings_(std::move(settings)),
      stores_(std::move(stores)),
      http_(http_options(settings_)),
      backend_(log_line),
      engine_(config, backend_, clock_) {
  backend_.attach(engine_);
  engine_.services().prefs = &stores_->prefs();
  engine_.services().masked_prefs = &stores_->masked();
  engine_.services().prefs_keeper = stores_->keeper();
  engine_.services().http = &http_;
  engine_.services().settings = &settings_;
#ifndef POROMINA_WEB_NO_ADS
  ads_ = std::make_unique<platform::SimulatedAdSdk>(engine_, simulated_ad_options(settings_, config.seed));
  engine_.services().ads = ads_.get();
#endif
  engine_.add_log_sink(log_line);
  register_scenes(engine_);
  engine_.load_first_scene("startscene");
}

// The adverts' panels live in the engine: they go first.
WebApp::~WebApp() {
  engine_.services().ads = nullptr;
  ads_.reset();
}

void WebApp::frame() {
  const int steps = stepper_.steps_due(clock_.now(), engine_.target_frame_rate());
  for (int i = 0; i < steps; ++i) engine_.step();
}

}  // namespace poromina::app
