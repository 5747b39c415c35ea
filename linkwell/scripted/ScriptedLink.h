#pragma once
// An in-process native link for tests: it plays the server's side. A test
// queues information codes and server messages; every call the client makes
// and every message it sends is recorded. Link it instead of the real link.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace linkwell::scripted {

struct Call {
  std::string name;
  std::vector<std::string> args;  // "null" for a null string
};

class ScriptedLink {
 public:
  // The one link of the process: the C interface has no object to hang it on.
  static ScriptedLink& instance();

  void reset();
  void queue_info(int code);
  void queue_message(std::vector<std::uint8_t> message);
  // Answer network_start with SOCKET_SET and AUTHENTICATION_COMPLETION, and
  // network_stop with D_CONNECTED, like a server that accepts everyone.
  void set_auto_accept(bool on);
  void set_start_result(bool ok);
  void set_send_result(int result);  // default: the message length
  // What linkwell::last_server_bye reports (default -1); network_start clears it.
  void set_server_bye(int reason);
  int server_bye() const;

  std::vector<Call> calls() const;
  std::vector<std::vector<std::uint8_t>> sent() const;
  std::size_t count_calls(const std::string& name) const;

  // Used by the C entry points.
  void record(std::string name, std::vector<std::string> args);
  int next_info();
  int recv(std::uint8_t* buffer, int capacity);
  int send(const std::uint8_t* buffer, int length);
  bool start();
  void stop();

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::deque<int> infos_;
  std::deque<std::vector<std::uint8_t>> inbox_;
  std::vector<std::vector<std::uint8_t>> sent_;
  bool auto_accept_ = false;
  bool start_result_ = true;
  bool send_result_set_ = false;
  int send_result_ = 0;
  bool connected_ = false;
  int server_bye_ = -1;
};

}  // namespace linkwell::scripted
