#include "startscene/StartSceneScript.h"

#include <array>
#include <cassert>
#include <cstdint>

#include "common/DebugLogScript.h"
#include "common/SoundScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Dropdown.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Text.h"
#include "platform/http/HttpClient.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/settings/Settings.h"
#include "serverlink/GameServerScript.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"
#include "startscene/CountryScript.h"
#include "startscene/PanelText.h"
#include "startscene/PrefecturesScript.h"
#include "startscene/StatusFile.h"
#include "startscene/StatusUrl.h"
#include "startscene/StoreDamagedScript.h"

namespace poromina {
namespace {

constexpr std::int16_t kJapan = 1;
// Stored for every country but Japan, which has no prefectures to ask for.
constexpr std::int16_t kOutsideJapan = 48;

void set_visible(engine::Component* widget, bool visible) {
  assert(widget != nullptr);
  widget->game_object().set_active(visible);
}

void set_button_label(engine::Button* button, std::string text) {
  assert(button != nullptr);
  set_child_text(button->game_object(), "Text", std::move(text));
}

void play_decision_sound(engine::Engine& engine) { SoundScript::play_named(engine, "DecisionSound1Object"); }

platform::PrefsStore& prefs(engine::Engine& engine) {
  assert(engine.services().prefs != nullptr);
  return *engine.services().prefs;
}

}  // namespace

// start() uses instance without a null check, so it has to be set here first.
void StartSceneScript::awake() { instance = &SingletonScript::Instance(engine()); }

void StartSceneScript::start() {
  DebugLogScript::game_log("name = " + instance->pname);
  DebugLogScript::game_log("prefecture = " + std::to_string(instance->prefecture));
  DebugLogScript::game_log("country = " + std::to_string(instance->country));
  if (!instance->identity_problem().empty()) {
    show_store_damaged();
  } else if (instance->identity_not_kept() && !instance->not_kept_told) {
    show_step(0);
    set_visible(loading, false);
    set_visible(caution, false);
    show_panel(panel_not_kept);
  } else {
    begin_for_player();
  }
  instance->sstatus = SCENE_STATUS::START_SCENE;
}

void StartSceneScript::play_not_kept() {
  instance->not_kept_told = true;
  set_visible(caution, true);  // as the first-run questions expect it; connecting hides it again
  begin_for_player();
}

// The first-run questions for a new player, else the connection.
void StartSceneScript::begin_for_player() {
  if (instance->pname.empty() || instance->prefecture == 0) {
    show_step(1);
    if (!engine().is_japanese()) {
      text1->set_text("Please set your nickname");
      set_button_label(button1, "OK");
      caution->set_text("Once decided, it cannot be changed later!!!");
    }
  } else {
    if (instance->country == 0) {
      instance->country = kJapan;
      prefs(engine()).set_int(keys::kCountry, kJapan);
    }
    if (instance->replaced_elsewhere) {
      show_play_here();
    } else {
      begin_connecting();
    }
  }
}

// Shows the widgets of one step and hides those of the others. Steps count from 1, so 0 hides them
// all.
void StartSceneScript::show_step(int step) {
  const std::array<std::array<engine::Component*, 3>, 3> steps{{
      {text1, inputfield1, button1},
      {text2, dropdown2, button2},
      {text3, dropdown3, button3},
  }};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    for (engine::Component* widget : steps[i]) set_visible(widget, static_cast<int>(i) + 1 == step);
  }
}

// Neither the first-run questions nor a connection: both would go on
// without the player's identity.
void StartSceneScript::show_store_damaged() {
  show_step(0);
  set_visible(loading, false);
  set_visible(caution, false);
  engine::GameObject* panel = show_panel(panel_store_damaged);
  StoreDamagedScript* script = panel != nullptr ? panel->get_component<StoreDamagedScript>() : nullptr;
  // Filled in only after show_panel() has returned, so the panel's script cannot count on the
  // reason while it is being instantiated.
  if (script != nullptr) script->reason = instance->identity_problem();
}

// Connecting now would take the session from the window the player went on
// in, which would take it back: the player chooses.
void StartSceneScript::show_play_here() {
  show_step(0);
  set_visible(loading, false);
  set_visible(caution, false);
  show_panel(panel_play_here);
}

void StartSceneScript::play_here() {
  instance->replaced_elsewhere = false;
  begin_connecting();
}

// A crash in the first session must not take the answers or the identity with it.
void StartSceneScript::first_run_answered() {
  instance->save_progress();
  begin_connecting();
}

// Sets up the screen once; the retry button goes straight to connect(), with the loading image
// still showing.
void StartSceneScript::begin_connecting() {
  show_step(0);
  set_visible(loading, true);
  set_visible(caution, false);
  connect();
}

void StartSceneScript::connect() {
  const platform::Settings* settings = engine().services().settings;
  assert(settings != nullptr);
  // With asserts compiled out, missing settings lead to an empty base address instead of a null
  // access.
  const std::string base = settings != nullptr ? settings->status_url : std::string();
  start_task(connect_server(StatusUrl::request_url(base, StatusUrl::local_now())));
}

// The url is taken by value, because the coroutine goes on after connect() has returned and a
// reference to its temporary string would dangle.
engine::Task StartSceneScript::connect_server(std::string url) {
  // Each attempt, a retry included, waits one second before it sends anything.
  co_await engine::wait_seconds(1.0f);
  platform::HttpClient* http = engine().services().http;
  if (http == nullptr) {
    show_panel(panel_cannot_connect);
    co_return;
  }
  // Always "ja": the status file is the same for every language.
  const std::shared_ptr<platform::HttpRequest> request = http->get(url, {{"Accept-Language", "ja"}});
  co_await engine::wait_for(request);
  if (!request->ok()) {
    show_panel(panel_cannot_connect);
    co_return;
  }
  use_status_file(request->body());
}

void StartSceneScript::use_status_file(const std::string& body) {
  const StatusFile status = StatusFile::read(body);
  for (const std::string& line : status.lines) DebugLogScript::game_log(line);
  // Maintenance takes precedence over an address: even if the file names a host and port, no
  // connection is started.
  if (status.maintenance) {
    show_panel(panel_on_maintenance);
    return;
  }
  if (!status.host || !status.port) {
    // Without an address the player would wait at the loading image for
    // ever; the cannot-connect panel at least offers a retry.
    engine().log("status file without host and port (" + std::to_string(status.lines.size()) + " lines)");
    show_panel(panel_cannot_connect);
    return;
  }
  instance->host = status.host;
  instance->port = status.port;
  assert(instance->game_server != nullptr);
  // Both optionals are known to hold a value here, because the check above has returned otherwise.
  instance->game_server->connection_start(*status.host, *status.port);
}

// Puts a copy of the template under "Canvas" and leaves panels that are already there alone, so
// two calls show two panels. The result is null when there is no template and asserts are compiled
// out.
engine::GameObject* StartSceneScript::show_panel(const engine::Template* panel) {
  assert(panel != nullptr);
  if (panel == nullptr) return nullptr;
  engine::GameObject& copy = engine().instantiate(*panel);
  copy.set_parent(engine().find("Canvas"), false);
  return &copy;
}

void StartSceneScript::information_require_update() { show_panel(panel_require_update); }

void StartSceneScript::information_cannot_connect() {
  DebugLogScript::game_log("Cannot connect the server...");
  show_panel(panel_cannot_connect);
}

void StartSceneScript::information_server_full() { show_panel(panel_server_full); }

void StartSceneScript::go_lobbyscene() {
  // Set before load_scene(), so whatever runs during the change already finds TRANSITION.
  instance->sstatus = SCENE_STATUS::TRANSITION;
  engine().load_scene("gamescene");
}

void StartSceneScript::on_setting1() {
  play_decision_sound(engine());
  const std::string name = inputfield1->text();
  // An empty field leaves the player at this step, with nothing stored.
  if (name.empty()) return;
  instance->pname = name;
  instance->game_server->set_name(name);
  prefs(engine()).set_string(keys::kName, name);
  show_step(2);
  // Emptied before filling, so that the option index equals the country number, which
  // on_setting2() relies on.
  dropdown2->clear_options();
  if (engine().is_japanese()) {
    dropdown2->add_options(CountryScript::get_country_list_jp());
  } else {
    text2->set_text("Please set your country");
    dropdown2->add_options(CountryScript::get_country_list_en());
    set_button_label(button2, "OK");
  }
}

void StartSceneScript::on_setting2() {
  play_decision_sound(engine());
  const int index = dropdown2->value();
  if (index == 0) return;  // the prompt
  // The option index is stored unchanged as the country: 1 is Japan, 3 the United Kingdom.
  instance->country = static_cast<std::int16_t>(index);
  prefs(engine()).set_int(keys::kCountry, index);
  show_step(3);
  dropdown3->clear_options();
  dropdown3->add_options(PrefecturesScript::get_prefecture_list());
  if (!engine().is_japanese()) set_button_label(button3, "OK");
  // Japan waits here for on_setting3(). Any other country gets prefecture 48 and finishes the
  // first run, and begin_connecting() hides step 3 again within the same call.
  if (index == kJapan) return;
  instance->prefecture = kOutsideJapan;
  prefs(engine()).set_int(keys::kPrefecture, kOutsideJapan);
  first_run_answered();
}

void StartSceneScript::on_setting3() {
  play_decision_sound(engine());
  const int index = dropdown3->value();
  if (index == 0) return;  // the prompt
  instance->prefecture = static_cast<std::int16_t>(index);
  // The last answer to be stored; from now on the prefecture is no longer 0, and the next start
  // skips the questions.
  prefs(engine()).set_int(keys::kPrefecture, index);
  first_run_answered();
}

}  // namespace poromina
