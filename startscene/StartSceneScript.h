#pragma once
// The start scene's controller on "StartSceneObject": asks a new player for
// nickname, country and prefecture, fetches the status file, hands the game
// server's address to the server link and shows the notice panels the link
// reports.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Task.h"

namespace poromina {

namespace engine {
class Button;
class Dropdown;
class Image;
class InputField;
class Text;
struct Template;
}  // namespace engine

class SingletonScript;

class StartSceneScript : public engine::Component {
 public:
  SingletonScript* instance = nullptr;

  // Set by the scene; the templates outlive every copy made from them.
  const engine::Template* panel_on_maintenance = nullptr;
  const engine::Template* panel_cannot_connect = nullptr;
  const engine::Template* panel_require_update = nullptr;
  const engine::Template* panel_server_full = nullptr;
  // The notice shown instead of connecting when the stored player cannot be read.
  const engine::Template* panel_store_damaged = nullptr;
  // The notice shown instead of connecting when the player went on in another window.
  const engine::Template* panel_play_here = nullptr;
  // The notice shown once when a new player's identity could not be stored.
  const engine::Template* panel_not_kept = nullptr;

  // First-run step 1: nickname.
  engine::Text* text1 = nullptr;
  engine::InputField* inputfield1 = nullptr;
  engine::Button* button1 = nullptr;
  // Step 2: country.
  engine::Text* text2 = nullptr;
  engine::Dropdown* dropdown2 = nullptr;
  engine::Button* button2 = nullptr;
  // Step 3: prefecture (Japan only).
  engine::Text* text3 = nullptr;
  engine::Dropdown* dropdown3 = nullptr;
  engine::Button* button3 = nullptr;

  engine::Image* loading = nullptr;  // shown while connecting
  engine::Text* caution = nullptr;   // shown with the first-run settings

  void awake() override;
  void start() override;

  // Fetches the status file after a short wait; every call is a fetch of its own.
  void connect();
  engine::Task connect_server(std::string url);

  // Called by the server link while the start scene is active.
  void information_require_update();
  void information_cannot_connect();
  void information_server_full();
  void go_lobbyscene();

  // The played-elsewhere notice's button: this window takes the session back.
  void play_here();
  // The not-kept notice's button: on to the first-run questions or the connection.
  void play_not_kept();

  // The first-run buttons.
  void on_setting1();
  void on_setting2();
  void on_setting3();

 private:
  // 1 to 3 shows that step's widgets and hides the others; 0 hides all nine.
  void show_step(int step);
  void begin_connecting();
  void first_run_answered();
  void show_store_damaged();
  void show_play_here();
  void begin_for_player();
  void use_status_file(const std::string& body);
  engine::GameObject* show_panel(const engine::Template* panel);
};

}  // namespace poromina
