#pragma once
// The session's scene, the server link's connection state and the native
// link's information codes.

namespace poromina {

enum class SCENE_STATUS : int {
  TRANSITION = 0,
  START_SCENE = 1,
  GAME_SCENE = 2,
  END_SCENE = 3,
};

enum class CONNECTION_STATUS : int {
  UNCONNECTION = 0,
  REQUEST_SESSION = 1,
  IN_CONNECTION = 2,
  AUTHENTICATED = 3,
};

enum class INFORMATION_NUMBER : int {
  GAME_FAULT = 10,
  CANNOT_CONNECT = 11,
  SOCKET_SET = 12,
  D_CONNECTED = 13,
  CANNOT_HEARTBEAT = 14,
  AUTHENTICATION_COMPLETION = 100,
  REQUIRE_UPDATE = 101,
  ACCESS_DUMMY = 102,
  SERVER_FULL = 103,
};

}  // namespace poromina
