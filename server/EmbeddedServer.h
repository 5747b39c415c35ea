#pragma once
// The server inside another program (the client runs one when it has no
// status URL): game and status listeners on 127.0.0.1 with free ports, the
// game loop on a thread of its own, the world kept in the given data folder.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "server/Logger.h"
#include "server/ServerConfig.h"

namespace poromina::server {

class ServerRuntime;

class EmbeddedServer {
 public:
  // The listen addresses of `config` (the WebSocket one if it is set) are
  // replaced by 127.0.0.1 port 0; the rest (data_dir above all) is used as
  // given. nullptr with a reason when the store cannot be opened or nothing
  // can be bound. Log lines go to `log_sink`, or to stderr when it is empty.
  static std::unique_ptr<EmbeddedServer> start(const ServerConfig& config, std::string* error,
                                               Logger::Sink log_sink = {});
  ~EmbeddedServer();  // stops
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  std::uint16_t game_port() const;
  std::uint16_t http_port() const;
  // Where the client fetches the status file.
  std::string status_url() const;
  // The browser game's page, when the config has a web root.
  std::string page_url() const;
  // 0 when the config asks for no WebSocket listener.
  std::uint16_t websocket_port() const;
  // 0 when the config asks for no metrics listener.
  std::uint16_t metrics_port() const;
  // Takes the settings that can change while running (maintenance, limits,
  // information text); addresses and data folder stay.
  void reload(const ServerConfig& config);
  // Says BYE to every player, saves the world and joins the thread.
  // Idempotent.
  void stop();

 private:
  EmbeddedServer();

  std::unique_ptr<Logger> log_;
  std::unique_ptr<ServerRuntime> runtime_;
  std::thread thread_;  // runs the game loop until stop()
};

}  // namespace poromina::server
