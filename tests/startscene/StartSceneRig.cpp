/*
 * Runs the start scene in a test with a scripted link, a hand-driven clock and in-memory traces,
 * while the status file is fetched over real HTTP from a server inside the process. The rig's
 * constructor resets the link, fills the preferences and hands the engine pointers to the rig's
 * own parts before it loads the scene. After that nothing moves until step is called, which
 * advances the clock and runs frames. The remaining methods read the outcome back from the scene
 * objects, the trace, the audio log and the link's call list.
 */
#include "tests/startscene/StartSceneRig.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "app/Scenes.h"
#include "linkwell/scripted/ScriptedLink.h"
#include "platform/engine/ui/Text.h"
#include "session/PersistedKeys.h"

namespace poromina::testing {
namespace {

platform::HttpClientOptions http_options(const RigOptions& options) {
  platform::HttpClientOptions http;
  http.ca_file = options.ca_file;
  http.timeout = std::chrono::seconds(5);
  return http;
}

engine::EngineConfig engine_config(const RigOptions& options) {
  engine::EngineConfig config;
  config.language = options.language;
  return config;
}

}  // namespace

// Without a key set the server speaks plain HTTP, with one it speaks TLS. The certificate and key
// are passed as raw pointers and stay owned by pki.
std::unique_ptr<httplib::Server> StatusServer::make(const platform::testing::TestPki* pki) {
  if (pki == nullptr) return std::make_unique<httplib::Server>();
  return std::make_unique<httplib::SSLServer>(pki->server_certificate.get(), pki->server_key.get());
}

StatusServer::StatusServer(const platform::testing::TestPki* pki) : server_(make(pki), pki != nullptr) {
  // The handler runs on the server's own threads, so it shares the lock with serve and seen. It is
  // registered before start, and it records the request before answering, so a client that has its
  // answer is already in the list.
  server_.server().Get(kStatusPath, [this](const httplib::Request& request, httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    seen_.push_back({request.get_param_value("t"), request.get_param_value("v"),
                     request.get_header_value("Accept-Language")});
    response.status = status_;
    response.set_content(body_, "text/plain; charset=utf-8");
  });
  server_.start();
}

void StatusServer::serve(int status, std::string body) {
  const std::lock_guard lock(mutex_);
  status_ = status;
  body_ = std::move(body);
}

std::vector<StatusServer::Seen> StatusServer::seen() const {
  const std::lock_guard lock(mutex_);
  return seen_;
}

StartSceneRig::StartSceneRig(const RigOptions& options)
    : http(http_options(options)), backend(options.screen), engine(engine_config(options), backend, clock) {
  linkwell::scripted::ScriptedLink::instance().reset();
  engine.trace().capture_in_memory(true);
  settings.status_url = options.status_url;
  settings.store_url = "https://store.example/poromina";
  // Must happen before the first scene loads, since the scene decides from these keys whether to
  // ask. Without a player the keys stay missing rather than empty.
  if (options.player) {
    prefs.set_string(keys::kName, options.player->name);
    prefs.set_int(keys::kPrefecture, options.player->prefecture);
    prefs.set_int(keys::kCountry, options.player->country);
  }
  engine.services().prefs = &prefs;
  engine.services().masked_prefs = &masked;
  engine.services().prefs_keeper = options.keeper;
  engine.services().monotonic_clock = &clock;  // frames outrun real time
  engine.services().http = &http;
  engine.services().settings = &settings;
  app::register_scenes(engine);
  engine.load_first_scene("startscene");
}

void StartSceneRig::step(int frames) {
  for (int i = 0; i < frames; ++i) {
    clock.advance(1.0 / 60.0);
    engine.step();
  }
}

StartSceneScript& StartSceneRig::scene() const {
  engine::GameObject* o = engine.find("StartSceneObject");
  StartSceneScript* s = o != nullptr ? o->get_component<StartSceneScript>() : nullptr;
  EXPECT_NE(s, nullptr);
  return *s;
}

SingletonScript& StartSceneRig::session() const {
  EXPECT_NE(SingletonScript::mInstance, nullptr);
  return *SingletonScript::mInstance;
}

std::vector<std::string> StartSceneRig::panels() const {
  std::vector<std::string> names;
  engine::GameObject* canvas = engine.find("Canvas");
  if (canvas == nullptr) return names;
  for (std::size_t i = 0; i < canvas->child_count(); ++i) {
    const engine::GameObject& child = canvas->child(i);
    // A closed panel can remain a child of the canvas until its destruction is carried out, so one
    // that is pending no longer counts.
    if (child.name().ends_with("(Clone)") && !child.pending_destroy()) names.push_back(child.name());
  }
  return names;
}

std::string StartSceneRig::text(std::string_view path) const {
  engine::GameObject* o = engine.find(path);
  engine::Text* t = o != nullptr ? o->get_component<engine::Text>() : nullptr;
  return t != nullptr ? t->text() : std::string("<no text at ") + std::string(path) + ">";
}

bool StartSceneRig::text_set_by_code(std::string_view path) const {
  // The cast is there because the engine's trace accessor is not const; the events are only read.
  // The path must match in full, from "Canvas" down.
  const auto& events = const_cast<engine::Engine&>(engine).trace().captured();
  return std::any_of(events.begin(), events.end(),
                     [&](const auto& e) { return e["event"] == "text" && e["path"] == std::string(path); });
}

std::size_t StartSceneRig::decision_sounds() const {
  const auto& played = backend.audio_log().played();
  return static_cast<std::size_t>(std::count_if(played.begin(), played.end(), [](const engine::PlayedSound& s) {
    return s.object_name == "DecisionSound1Object";
  }));
}

std::size_t StartSceneRig::network_starts() const {
  // Counts from the reset in the rig's constructor, so earlier tests do not add to it.
  return linkwell::scripted::ScriptedLink::instance().count_calls("network_start");
}

}  // namespace poromina::testing
