// The session object's entry points into the native link library. Each call
// goes to the trace as a `native` event; the per-frame polls only when they
// return something, and a repeated failure of network_recv once, so neither an
// idle nor a failed link fills the trace.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Utf8.h"
#include "platform/engine/Engine.h"
#include "linkwell/LinkwellDiagnostics.h"
#include "serverlink/native_link/linkwell.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

using Json = engine::Trace::Json;

// The copy of a string that the library gets for one call: NUL-terminated,
// well-formed UTF-8 (ill-formed bytes become U+FFFD: the server refuses a
// nickname that is not UTF-8, so a damaged stored name would never log in),
// and null for an unset string.
class CText {
 public:
  explicit CText(const std::optional<std::string>& s) : set_(s.has_value()) {
    if (!s) return;
    bytes_.resize(utf8_sanitized_capacity(s->size()) + 1);
    const std::optional<std::string_view> text =
        sanitize_utf8(*s, std::span<char>(bytes_).first(bytes_.size() - 1));
    bytes_.resize(text ? text->size() : 0);
    bytes_.push_back('\0');
  }

  const char* get() const { return set_ ? bytes_.data() : nullptr; }
  Json json() const { return set_ ? Json(std::string(bytes_.data())) : Json(nullptr); }

 private:
  bool set_ = false;
  std::vector<char> bytes_;
};

engine::Trace* trace() {
  SingletonScript* session = SingletonScript::mInstance;
  if (session == nullptr) return nullptr;
  engine::Trace& t = session->engine().trace();
  return t.enabled() ? &t : nullptr;
}

// The arguments are built only when the trace is on: the drain loop calls
// network_recv for every message.
template <class MakeArgs>
void trace_call(const char* call, MakeArgs&& make_args, Json result = nullptr) {
  if (engine::Trace* t = trace()) {
    Json fields = {{"call", call}, {"args", make_args()}};
    if (!result.is_null()) fields["result"] = std::move(result);
    t->emit("native", std::move(fields));
  }
}

}  // namespace

bool SingletonScript::network_init(int slot, const std::optional<std::string>& guid,
                                   const std::optional<std::string>& name, int version) {
  const CText c_guid(guid);
  const CText c_name(name);
  const bool ok = ::network_init(slot, c_guid.get(), c_name.get(), version) != 0;
  trace_call("network_init", [&] { return Json::array({slot, c_guid.json(), c_name.json(), version}); }, ok);
  return ok;
}

void SingletonScript::network_close(int slot) {
  ::network_close(slot);
  trace_call("network_close", [&] { return Json::array({slot}); });
}

void SingletonScript::network_setname(int slot, const std::optional<std::string>& name) {
  const CText c_name(name);
  ::network_setname(slot, c_name.get());
  trace_call("network_setname", [&] { return Json::array({slot, c_name.json()}); });
}

bool SingletonScript::network_start(int slot, const std::optional<std::string>& host,
                                    const std::optional<std::string>& port) {
  const CText c_host(host);
  const CText c_port(port);
  const bool ok = ::network_start(slot, c_host.get(), c_port.get()) != 0;
  trace_call("network_start", [&] { return Json::array({slot, c_host.json(), c_port.json()}); }, ok);
  return ok;
}

void SingletonScript::network_stop(int slot) {
  ::network_stop(slot);
  trace_call("network_stop", [&] { return Json::array({slot}); });
}

bool SingletonScript::network_resume(int slot, const std::optional<std::string>& host,
                                     const std::optional<std::string>& port) {
  const CText c_host(host);
  const CText c_port(port);
  const bool ok = ::network_resume(slot, c_host.get(), c_port.get()) != 0;
  trace_call("network_resume", [&] { return Json::array({slot, c_host.json(), c_port.json()}); }, ok);
  return ok;
}

void SingletonScript::network_pause(int slot) {
  ::network_pause(slot);
  trace_call("network_pause", [&] { return Json::array({slot}); });
}

int SingletonScript::network_server_bye(int slot) {
  const int reason = linkwell::last_server_bye(slot);
  // Only a BYE is worth a line; most links end without one.
  if (reason >= 0) trace_call("network_server_bye", [&] { return Json::array({slot}); }, reason);
  return reason;
}

bool SingletonScript::is_repeated_recv_failure(int result) {
  if (mInstance == nullptr) return false;
  const bool repeated = result < 0 && result == mInstance->last_recv_failure_;
  mInstance->last_recv_failure_ = result < 0 ? result : 0;
  return repeated;
}

int SingletonScript::network_recv(int slot, std::uint8_t* buffer, int capacity) {
  const int n = ::network_recv(slot, buffer, capacity);
  if (n != 0 && !is_repeated_recv_failure(n)) {
    trace_call("network_recv", [&] { return Json::array({slot, capacity}); }, n);
  }
  return n;
}

int SingletonScript::network_info(int slot) {
  const int code = ::network_info(slot);
  if (code != 0) trace_call("network_info", [&] { return Json::array({slot}); }, code);
  return code;
}

int SingletonScript::network_send(int slot, const std::uint8_t* buffer, int length) {
  const int n = ::network_send(slot, buffer, length);
  trace_call("network_send", [&] { return Json::array({slot, length}); }, n);
  return n;
}

int SingletonScript::network_forced_heartbeat(int slot) {
  const int r = ::network_forced_heartbeat(slot);
  trace_call("network_forced_heartbeat", [&] { return Json::array({slot}); }, r);
  return r;
}

std::int64_t SingletonScript::network_get_rtt(int slot) {
  const std::int64_t rtt = ::network_get_rtt(slot);
  trace_call("network_get_rtt", [&] { return Json::array({slot}); }, rtt);
  return rtt;
}

}  // namespace poromina
