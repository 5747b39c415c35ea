/*
 * Answers the network_* C functions from queues and flags that a test fills in beforehand, all
 * held by one process-wide object. Apart from network_recv and network_info, which just drain
 * their queues, the C functions first log their name and arguments as text. The slot goes into
 * that log and is otherwise ignored, so all slots share the same queues and results. Each method
 * except instance locks the non-recursive mutex itself, so a method that holds it must not call
 * another one.
 */
#include "linkwell/scripted/ScriptedLink.h"

#include <algorithm>
#include <cstring>

#include "linkwell/LinkwellDiagnostics.h"
#include "serverlink/native_link/linkwell.h"

namespace linkwell::scripted {

ScriptedLink& ScriptedLink::instance() {
  static ScriptedLink link;
  return link;
}

// Puts the fields back to the values the header gives them. The object outlives a single test, so
// a field left out here would carry over into the next one.
void ScriptedLink::reset() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  infos_.clear();
  inbox_.clear();
  sent_.clear();
  auto_accept_ = false;
  start_result_ = true;
  send_result_set_ = false;
  send_result_ = 0;
  connected_ = false;
  server_bye_ = -1;
}

void ScriptedLink::set_server_bye(int reason) {
  std::lock_guard lock(mutex_);
  server_bye_ = reason;
}

int ScriptedLink::server_bye() const {
  std::lock_guard lock(mutex_);
  return server_bye_;
}

void ScriptedLink::queue_info(int code) {
  std::lock_guard lock(mutex_);
  infos_.push_back(code);
}

void ScriptedLink::queue_message(std::vector<std::uint8_t> message) {
  std::lock_guard lock(mutex_);
  inbox_.push_back(std::move(message));
}

void ScriptedLink::set_auto_accept(bool on) {
  std::lock_guard lock(mutex_);
  auto_accept_ = on;
}

void ScriptedLink::set_start_result(bool ok) {
  std::lock_guard lock(mutex_);
  start_result_ = ok;
}

// The flag beside the value lets a scripted 0 be told apart from no script at all, where send
// reports the length.
void ScriptedLink::set_send_result(int result) {
  std::lock_guard lock(mutex_);
  send_result_set_ = true;
  send_result_ = result;
}

// Returns a copy made under the lock, so the caller can walk it while further calls are recorded.
std::vector<Call> ScriptedLink::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::vector<std::uint8_t>> ScriptedLink::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::size_t ScriptedLink::count_calls(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.name == name; }));
}

void ScriptedLink::record(std::string name, std::vector<std::string> args) {
  std::lock_guard lock(mutex_);
  calls_.push_back(Call{std::move(name), std::move(args)});
}

int ScriptedLink::next_info() {
  std::lock_guard lock(mutex_);
  if (infos_.empty()) return LINKWELL_INFO_NONE;
  const int code = infos_.front();
  infos_.pop_front();
  return code;
}

int ScriptedLink::recv(std::uint8_t* buffer, int capacity) {
  std::lock_guard lock(mutex_);
  if (inbox_.empty()) return 0;
  // The message leaves the queue before the buffer is checked: a 10-byte message read with
  // capacity 8 gives LINKWELL_BAD_ARGUMENT, and the next recv gets the message after it.
  std::vector<std::uint8_t> message = std::move(inbox_.front());
  inbox_.pop_front();
  if (buffer == nullptr || capacity < 0 || message.size() > static_cast<std::size_t>(capacity)) {
    return LINKWELL_BAD_ARGUMENT;
  }
  std::memcpy(buffer, message.data(), message.size());
  return static_cast<int>(message.size());
}

int ScriptedLink::send(const std::uint8_t* buffer, int length) {
  std::lock_guard lock(mutex_);
  if (buffer == nullptr || length < 1 || length > LINKWELL_MAX_MESSAGE) return LINKWELL_BAD_ARGUMENT;
  // The bytes are kept even when a scripted result reports a failure; a call with bad arguments
  // has already returned and shows up in calls() alone.
  sent_.emplace_back(buffer, buffer + length);
  return send_result_set_ ? send_result_ : length;
}

bool ScriptedLink::start() {
  std::lock_guard lock(mutex_);
  server_bye_ = -1;
  // A start scripted to fail queues no codes, though it has already cleared the bye reason.
  if (auto_accept_ && start_result_) {
    connected_ = true;
    infos_.push_back(LINKWELL_INFO_SOCKET_SET);
    infos_.push_back(LINKWELL_INFO_AUTHENTICATION_COMPLETION);
  }
  return start_result_;
}

void ScriptedLink::stop() {
  std::lock_guard lock(mutex_);
  // connected_ is set just by an auto-accepted start, so a second stop in a row queues no second
  // code.
  if (auto_accept_ && connected_) {
    connected_ = false;
    infos_.push_back(LINKWELL_INFO_D_CONNECTED);
  }
}

}  // namespace linkwell::scripted

namespace linkwell {

int last_server_bye(std::int32_t /*slot*/) { return scripted::ScriptedLink::instance().server_bye(); }

}  // namespace linkwell

// ---------------------------------------------------------------- C interface

namespace {

using linkwell::scripted::ScriptedLink;

std::string text(const char* s) { return s == nullptr ? std::string("null") : std::string(s); }

}  // namespace

extern "C" {

int32_t network_init(int32_t slot, const char* guid, const char* name, int32_t version) {
  // Numbers are logged in decimal: slot 0, guid "g", a null name and version 3 become {"0", "g",
  // "null", "3"}.
  ScriptedLink::instance().record("network_init", {std::to_string(slot), text(guid), text(name), std::to_string(version)});
  return 1;
}

void network_close(int32_t slot) { ScriptedLink::instance().record("network_close", {std::to_string(slot)}); }

void network_setname(int32_t slot, const char* name) {
  ScriptedLink::instance().record("network_setname", {std::to_string(slot), text(name)});
}

int32_t network_start(int32_t slot, const char* host, const char* port) {
  ScriptedLink::instance().record("network_start", {std::to_string(slot), text(host), text(port)});
  return ScriptedLink::instance().start() ? 1 : 0;
}

void network_stop(int32_t slot) {
  ScriptedLink::instance().record("network_stop", {std::to_string(slot)});
  ScriptedLink::instance().stop();
}

int32_t network_resume(int32_t slot, const char* host, const char* port) {
  // Logged and answered with success, but no info code is queued, auto-accept or not.
  ScriptedLink::instance().record("network_resume", {std::to_string(slot), text(host), text(port)});
  return 1;
}

void network_pause(int32_t slot) { ScriptedLink::instance().record("network_pause", {std::to_string(slot)}); }

int32_t network_recv(int32_t slot, uint8_t* buffer, int32_t capacity) {
  (void)slot;
  return ScriptedLink::instance().recv(buffer, capacity);
}

int32_t network_info(int32_t slot) {
  (void)slot;
  return ScriptedLink::instance().next_info();
}

int32_t network_send(int32_t slot, const uint8_t* buffer, int32_t length) {
  ScriptedLink::instance().record("network_send", {std::to_string(slot), std::to_string(length)});
  return ScriptedLink::instance().send(buffer, length);
}

int32_t network_forced_heartbeat(int32_t slot) {
  ScriptedLink::instance().record("network_forced_heartbeat", {std::to_string(slot)});
  return 1;
}

int64_t network_get_rtt(int32_t slot) {
  ScriptedLink::instance().record("network_get_rtt", {std::to_string(slot)});
  return 0;
}

}  // extern "C"
