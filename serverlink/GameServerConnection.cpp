// The server link's connection life: first activation, the frame step with
// its table of information codes, the drain loop and the end.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/engine/Engine.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"
#include "startscene/StartSceneScript.h"

namespace poromina {
namespace {

// The server's BYE reason when the same player logged in elsewhere.
constexpr int kByeReplaced = 3;

// Null when the object is not in the current scene or lacks the script, so callers test the result
// before using it.
StartSceneScript* start_scene(engine::Engine& engine) {
  engine::GameObject* o = engine.find("StartSceneObject");
  return o != nullptr ? o->get_component<StartSceneScript>() : nullptr;
}

}  // namespace

void GameServerScript::start() {
  recv_data_pointer = std::make_unique<std::uint8_t[]>(sizeof(std::uint8_t) * recv_data.size());
  send_data_pointer = std::make_unique<std::uint8_t[]>(sizeof(std::uint8_t) * send_data.size());
  engine().log("recv_data[] size is = " + std::to_string(recv_data.size()));
  engine().log("send_data[] size is = " + std::to_string(send_data.size()));
  // Must be set before network_init(), which reads the player's guid and name through it; the
  // other methods here use it without a null test.
  instance = &SingletonScript::Instance(engine());
  SingletonScript::network_init(SERVER_ID, instance->guid, instance->pname, instance->CLIENT_VERSION.get());
}

// Handles one information code per frame, and does so before draining. A SOCKET_SET therefore
// starts reading in the same frame, while a return to the start scene resets the status and skips
// the drain.
void GameServerScript::update() {
  if (cstatus == CONNECTION_STATUS::UNCONNECTION) return;
  act_on(SingletonScript::network_info(SERVER_ID));
  if (cstatus == CONNECTION_STATUS::IN_CONNECTION || cstatus == CONNECTION_STATUS::AUTHENTICATED) drain();
}

// Applies one code according to the scene at entry. A scene that is neither start nor game, such
// as a transition, matches neither flag, so CANNOT_CONNECT does nothing there. Codes without a
// case are ignored.
void GameServerScript::act_on(int code) {
  const SCENE_STATUS scene = instance->sstatus;
  const bool in_start = scene == SCENE_STATUS::START_SCENE;
  const bool in_game = scene == SCENE_STATUS::GAME_SCENE;
  switch (static_cast<INFORMATION_NUMBER>(code)) {
    case INFORMATION_NUMBER::CANNOT_CONNECT:
      if (in_start) {
        // Back to UNCONNECTION, or connection_start() would refuse the player's next attempt.
        cstatus = CONNECTION_STATUS::UNCONNECTION;
        if (StartSceneScript* s = start_scene(engine())) s->information_cannot_connect();
      } else if (in_game) {
        return_to_start_scene();
      }
      break;
    case INFORMATION_NUMBER::SOCKET_SET:
      cstatus = CONNECTION_STATUS::IN_CONNECTION;
      break;
    case INFORMATION_NUMBER::D_CONNECTED:
      if (SingletonScript::network_server_bye(SERVER_ID) == kByeReplaced) instance->replaced_elsewhere = true;
      if (!in_start) return_to_start_scene();
      break;
    case INFORMATION_NUMBER::CANNOT_HEARTBEAT:
      // The link reports the disconnection later; the state waits for it.
      SingletonScript::network_stop(SERVER_ID);
      break;
    case INFORMATION_NUMBER::AUTHENTICATION_COMPLETION:
      on_authenticated();
      break;
    case INFORMATION_NUMBER::REQUIRE_UPDATE:
      if (in_start) {
        if (StartSceneScript* s = start_scene(engine())) s->information_require_update();
      }
      break;
    case INFORMATION_NUMBER::SERVER_FULL:
      if (in_start) {
        if (StartSceneScript* s = start_scene(engine())) s->information_server_full();
      }
      break;
    default:
      break;
  }
}

// Runs the two area settings at every authentication, but moves to the lobby only from the start
// scene; a login completed in another scene leaves the player where they are.
void GameServerScript::on_authenticated() {
  cstatus = CONNECTION_STATUS::AUTHENTICATED;
  prefecture_setting();
  country_setting();
  if (instance->sstatus == SCENE_STATUS::START_SCENE) {
    if (StartSceneScript* s = start_scene(engine())) s->go_lobbyscene();
  }
}

// UNCONNECTION makes update() return at once from the next frame on, and TRANSITION marks that no
// scene is ready for messages until the load is done.
void GameServerScript::return_to_start_scene() {
  cstatus = CONNECTION_STATUS::UNCONNECTION;
  instance->sstatus = SCENE_STATUS::TRANSITION;
  engine().load_scene("startscene");
}

// Reads until the link returns 0, -1 or -2, so messages that piled up between frames are handled
// in one go. A dropped message is logged and does not stop the loop.
void GameServerScript::drain() {
  for (;;) {
    const int n = SingletonScript::network_recv(SERVER_ID, recv_data_pointer.get(), kBufferSize);
    if (n > 0) {
      // A library that broke its contract must not make us overrun the buffer.
      const int length = std::min(n, kBufferSize);
      // packet_analysis() is given only the length, so the bytes have to be in recv_data before it
      // is called.
      std::memcpy(recv_data.data(), recv_data_pointer.get(), static_cast<std::size_t>(length));
      engine::Trace& trace = engine().trace();
      trace.begin_message();  // a run of the same dropped message is written once, then counted
      if (trace.enabled()) trace.emit("recv", {{"hex", engine::Trace::hex({recv_data.data(), static_cast<std::size_t>(length)})}});
      const bool dropped = packet_analysis(length) == -1;
      if (dropped) engine().log("Packet analysis error!! : By fernwick");
      trace.end_message(dropped);
      continue;
    }
    if (n == 0 || n == -1 || n == -2) return;
    // Any other negative result: ask again.
  }
}

void GameServerScript::set_name(const std::string& name) { SingletonScript::network_setname(SERVER_ID, name); }

// Refused unless the status is UNCONNECTION, so a second call cannot start another attempt over a
// running one. In REQUEST_SESSION update() polls for codes but does not drain; SOCKET_SET or an
// authentication opens that.
bool GameServerScript::connection_start(const std::string& host, const std::string& port) {
  if (cstatus != CONNECTION_STATUS::UNCONNECTION) return false;
  const bool started = SingletonScript::network_start(SERVER_ID, host, port);
  cstatus = CONNECTION_STATUS::REQUEST_SESSION;
  return started;
}

// The link is stopped before it is closed, and the buffers are released last. The status goes
// first, so a later update() would return without touching either.
void GameServerScript::on_destroy() {
  cstatus = CONNECTION_STATUS::UNCONNECTION;
  SingletonScript::network_stop(SERVER_ID);
  SingletonScript::network_close(SERVER_ID);
  recv_data_pointer.reset();
  send_data_pointer.reset();
}

}  // namespace poromina
