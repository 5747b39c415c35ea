// The start scene: its controller, the first-run widgets, the loading image,
// the caution text and the notice panel templates. The texts here are the
// Japanese ones; the scripts replace them on phones set to another language.

#include <functional>
#include <string>

#include "app/SceneParts.h"
#include "app/Scenes.h"
#include "app/TemplateHolder.h"
#include "platform/engine/ui/Dropdown.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RectTransform.h"
#include "startscene/CannotConnectScript.h"
#include "startscene/MaintenanceScript.h"
#include "startscene/RequireUpdateScript.h"
#include "startscene/ServerFullScript.h"
#include "startscene/NicknameInput.h"
#include "startscene/NotKeptScript.h"
#include "startscene/PlayHereScript.h"
#include "startscene/StartSceneScript.h"
#include "startscene/StoreDamagedScript.h"

namespace poromina::app {
namespace {

// Eight characters are at most 32 bytes of UTF-8, the server's nickname
// limit, and keep a name within one ranking row.
constexpr int kNicknameCharacters = 8;

// Children are placed from the panel's centre with y upwards, so these sizes and the offsets below
// depend on each other. The panel reaches from -210 to 210; the message, 220 high at y 60, fills
// -50 to 170; a button 90 high at y -120 fills -165 to -75. That leaves 25 units between text and
// button.
constexpr engine::Vec2 kPanelSize{600.0f, 420.0f};
constexpr engine::Vec2 kPanelTextSize{540.0f, 220.0f};
constexpr engine::Vec2 kButtonSize{240.0f, 90.0f};
constexpr engine::Vec2 kWideSize{560.0f, 80.0f};

// A notice panel's body and message; the panel blocks touches behind it.
void build_panel_body(engine::GameObject& root, std::string message) {
  root.add_component<engine::RectTransform>().set_size(kPanelSize);
  // The result is used unchecked, which relies on the line above having added the component.
  root.get_component<engine::RectTransform>()->set_raycast_target(true);
  root.add_component<engine::Image>("panel");
  make_text(root, "Text", {0.0f, 60.0f}, kPanelTextSize, std::move(message), 30).set_role(engine::TextRole::Body);
}

// Nothing is built at this point: a template pairs a name with a function that fills a root
// object. This panel gets no button, so its script has no click to answer.
engine::Template maintenance_panel() {
  return {"PanelOnMaintenance", [](engine::GameObject& root) {
            build_panel_body(root, "ただいまサーバーメンテナンス中です。\nメンテナンス終了まで、しばらくお待ちください。");
            root.add_component<MaintenanceScript>();
          }};
}

engine::Template server_full_panel() {
  return {"PanelServerFull", [](engine::GameObject& root) {
            build_panel_body(root, "ただいまサーバーが混み合っています。\nしばらく時間をおいてから、もう一度お試しください。");
            root.add_component<ServerFullScript>();
          }};
}

// A one-button notice: its script answers the button.
template <typename Notice>
engine::Template notice_panel(std::string name, std::string message, std::string button) {
  // The texts are moved into the closure because the parameters are gone by the time the builder
  // runs.
  return {std::move(name), [message = std::move(message), button = std::move(button)](engine::GameObject& root) {
            // Passes a copy, as captures are const in this lambda, so the same template can build
            // the panel again with its text intact.
            build_panel_body(root, message);
            auto& script = root.add_component<Notice>();
            // `script` is itself a reference, so the listener is bound to the component on this
            // root and not to a local that ends with the builder.
            make_button(root, "Button", {0.0f, -120.0f}, kButtonSize, button).add_listener([&script] {
              script.on_click();
            });
          }};
}

engine::Template cannot_connect_panel() {
  // The template argument picks the script that answers the button; it must be a component with an
  // `on_click()` callable without arguments.
  return notice_panel<CannotConnectScript>(
      "PanelCannotConnect", "サーバーに接続できませんでした。\n通信環境をご確認のうえ、もう一度お試しください。", "再接続");
}

// Built like the cannot-connect notice, without its retry: the reason goes
// under the message in small print, for support.
engine::Template store_damaged_panel() {
  return {"PanelStoreDamaged", [](engine::GameObject& root) {
            build_panel_body(root, "保存データを読み込めないため、サーバーに接続できません。");
            // Takes the room a button would have: 120 high at y -110 it fills -170 to -50,
            // starting just where the message's box ends.
            make_text(root, "Reason", {0.0f, -110.0f}, {540.0f, 120.0f}, "", 24).set_role(engine::TextRole::Body);
            root.add_component<StoreDamagedScript>();
          }};
}

engine::Template play_here_panel() {
  return notice_panel<PlayHereScript>(
      "PanelPlayHere", "ほかの画面でプレイが始まりました。\nこの画面でプレイするには、ボタンを押してください。", "ここでプレイ");
}

engine::Template not_kept_panel() {
  return notice_panel<NotKeptScript>(
      "PanelNotKept",
      "保存領域がいっぱいか使えないため、プレイの記録を保存できません。\nプレイはできますが、終了するとこのプレイヤーは失われます。",
      "このまま遊ぶ");
}

// Written out instead of using notice_panel, because this script answers its button with
// `on_update`, not `on_click`.
engine::Template require_update_panel() {
  return {"PanelRequireUpdate", [](engine::GameObject& root) {
            build_panel_body(root, "アプリのアップデートが必要です。\nOKを押すとストアのページを開きます。");
            auto& script = root.add_component<RequireUpdateScript>();
            // No language replaces this label, so it must read in both.
            make_button(root, "Button", {0.0f, -120.0f}, kButtonSize, "OK").add_listener([&script] {
              script.on_update();
            });
          }};
}

void bind(engine::Button& button, StartSceneScript& script, void (StartSceneScript::*handler)()) {
  // The member pointer is a parameter and must be captured by value; the script is captured by
  // reference and has to live as long as the button can be pressed.
  button.add_listener([&script, handler] { (script.*handler)(); });
}

// The three steps share the same spots: question at y 160, field at 40, button at -100. They would
// cover one another if shown together, and nothing in this function hides any of them, so which
// step is visible is up to the code that uses these pointers. The script only points at the
// widgets; it does not own them.
void build_first_run_widgets(engine::GameObject& canvas, StartSceneScript& script) {
  script.text1 = &make_text(canvas, "text1", {0.0f, 160.0f}, kWideSize, "ニックネームを入力してください", 32);
  engine::GameObject& field = make_ui(canvas, "inputfield1", {0.0f, 40.0f}, {480.0f, 80.0f});
  field.get_component<engine::RectTransform>()->set_raycast_target(true);
  field.add_component<engine::Image>("inputfield");
  script.inputfield1 = &field.add_component<engine::InputField>();
  script.inputfield1->set_character_limit(kNicknameCharacters);
  script.inputfield1->set_shows_count(true);
  script.inputfield1->set_filter(typeable_nickname);
  script.button1 = &make_button(canvas, "button1", {0.0f, -100.0f}, kButtonSize, "決定");

  script.text2 = &make_text(canvas, "text2", {0.0f, 160.0f}, kWideSize, "国を選択してください", 32);
  engine::GameObject& countries = make_ui(canvas, "dropdown2", {0.0f, 40.0f}, {480.0f, 80.0f});
  countries.get_component<engine::RectTransform>()->set_raycast_target(true);
  // No choices are added here, nor for dropdown3 below; the pointer is what lets them be filled in
  // later.
  script.dropdown2 = &countries.add_component<engine::Dropdown>();
  script.button2 = &make_button(canvas, "button2", {0.0f, -100.0f}, kButtonSize, "決定");

  script.text3 = &make_text(canvas, "text3", {0.0f, 160.0f}, kWideSize, "都道府県を選択してください", 32);
  engine::GameObject& prefectures = make_ui(canvas, "dropdown3", {0.0f, 40.0f}, {480.0f, 80.0f});
  prefectures.get_component<engine::RectTransform>()->set_raycast_target(true);
  script.dropdown3 = &prefectures.add_component<engine::Dropdown>();
  script.button3 = &make_button(canvas, "button3", {0.0f, -100.0f}, kButtonSize, "決定");

  // Comes last because bind needs the buttons, whose pointers are set above. Each call adds one
  // more listener, so bind each button once.
  bind(*script.button1, script, &StartSceneScript::on_setting1);
  bind(*script.button2, script, &StartSceneScript::on_setting2);
  bind(*script.button3, script, &StartSceneScript::on_setting3);
}

}  // namespace

void build_start_scene(engine::Engine& engine) {
  make_main_camera(engine);
  engine::GameObject& canvas = make_canvas(engine);
  // The title picture fills the screen behind every widget and takes no touches.
  make_image(canvas, "Backdrop", {0.0f, 0.0f}, {1008.0f, 1792.0f}, "title_back");
  make_sound_object(engine, "DecisionSound1Object", "decision1");

  engine::GameObject& controller = engine.create_object("StartSceneObject");
  // The holder sits on the same object as the script that points into it. It stores templates in a
  // deque, whose emplace_back leaves earlier elements where they are, so the addresses taken below
  // stay valid as more are kept. A vector could move them when it grows.
  auto& holder = controller.add_component<TemplateHolder>();
  auto& script = controller.add_component<StartSceneScript>();
  // Only templates are handed over; no notice panel is opened while the scene is built.
  script.panel_on_maintenance = &holder.keep(maintenance_panel());
  script.panel_cannot_connect = &holder.keep(cannot_connect_panel());
  script.panel_require_update = &holder.keep(require_update_panel());
  script.panel_server_full = &holder.keep(server_full_panel());
  script.panel_store_damaged = &holder.keep(store_damaged_panel());
  script.panel_play_here = &holder.keep(play_here_panel());
  script.panel_not_kept = &holder.keep(not_kept_panel());

  // Needs both the canvas and the script, since it parents the widgets to one and stores their
  // addresses in the other.
  build_first_run_widgets(canvas, script);
  // The first-run settings start with the caution shown and the loading image hidden.
  script.loading = &make_image(canvas, "loading", {0.0f, 0.0f}, {200.0f, 200.0f}, "loading");
  // The pointer is stored before the object is hidden, so the script can reach the image while it
  // is inactive.
  script.loading->game_object().set_active(false);
  // At y 300 and 80 high it fills 260 to 340, clear of the question lines, which end at 200, so it
  // can stay up through all three steps.
  script.caution = &make_text(canvas, "caution", {0.0f, 300.0f}, kWideSize, "一度決めると、あとから変更できません！！！", 28);
  script.caution->set_role(engine::TextRole::Body);
}

}  // namespace poromina::app
