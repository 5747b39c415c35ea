// The session object's entry points into the native link library. Each call
// goes to the trace as a `native` event; the per-frame polls only when they
// return something, so an idle link does not fill the trace.

#include <string>

#include "platform/engine/Engine.h"
#include "serverlink/native_link/linkwell.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

using Json = engine::Trace::Json;

const char* c_str_or_null(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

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
  const bool ok = ::network_init(slot, c_str_or_null(guid), c_str_or_null(name), version) != 0;
  trace_call("network_init", [&] { return Json::array({slot, text_or_null(guid), text_or_null(name), version}); }, ok);
  return ok;
}

void SingletonScript::network_close(int slot) {
  ::network_close(slot);
  trace_call("network_close", [&] { return Json::array({slot}); });
}

void SingletonScript::network_setname(int slot, const std::optional<std::string>& name) {
  ::network_setname(slot, c_str_or_null(name));
  trace_call("network_setname", [&] { return Json::array({slot, text_or_null(name)}); });
}

bool SingletonScript::network_start(int slot, const std::optional<std::string>& host,
                                    const std::optional<std::string>& port) {
  const bool ok = ::network_start(slot, c_str_or_null(host), c_str_or_null(port)) != 0;
  trace_call("network_start", [&] { return Json::array({slot, text_or_null(host), text_or_null(port)}); }, ok);
  return ok;
}

void SingletonScript::network_stop(int slot) {
  ::network_stop(slot);
  trace_call("network_stop", [&] { return Json::array({slot}); });
}

bool SingletonScript::network_resume(int slot, const std::optional<std::string>& host,
                                     const std::optional<std::string>& port) {
  const bool ok = ::network_resume(slot, c_str_or_null(host), c_str_or_null(port)) != 0;
  trace_call("network_resume", [&] { return Json::array({slot, text_or_null(host), text_or_null(port)}); }, ok);
  return ok;
}

void SingletonScript::network_pause(int slot) {
  ::network_pause(slot);
  trace_call("network_pause", [&] { return Json::array({slot}); });
}

int SingletonScript::network_recv(int slot, std::uint8_t* buffer, int capacity) {
  const int n = ::network_recv(slot, buffer, capacity);
  if (n != 0) trace_call("network_recv", [&] { return Json::array({slot, capacity}); }, n);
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
