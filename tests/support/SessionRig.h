#pragma once
// An engine on the headless backend and a virtual clock, with in-memory
// preference stores, the session object made and its server link started
// (first frame run). No test framework in it, so fuzz targets and benchmarks
// share it with the tests.

#include <functional>

#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"

namespace poromina::testing {

class SessionRig {
 public:
  // `prepare` runs on the engine before the session exists (a log sink, say).
  explicit SessionRig(const std::function<void(engine::Engine&)>& prepare = nullptr) {
    engine_.services().prefs = &plain_;
    engine_.services().masked_prefs = &masked_;
    engine_.services().monotonic_clock = &clock_;  // frames outrun real time
    if (prepare) prepare(engine_);
    session_ = &SingletonScript::Instance(engine_);
    engine_.step();  // the link's start: its library-facing buffers
  }
  SessionRig(const SessionRig&) = delete;
  SessionRig& operator=(const SessionRig&) = delete;

  engine::Engine& engine() { return engine_; }
  SingletonScript& session() { return *session_; }
  GameServerScript& link() { return *session_->game_server; }

 private:
  platform::MemoryPrefsStore plain_;
  platform::MemoryPrefsStore masked_;
  drivers::HeadlessBackend backend_{engine::ScreenSize{720, 1280}};
  engine::VirtualClock clock_;
  engine::Engine engine_{{}, backend_, clock_};
  SingletonScript* session_ = nullptr;
};

}  // namespace poromina::testing
