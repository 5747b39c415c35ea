#pragma once
// An engine with in-memory preference stores and the scripted link, ready to
// create the session object.

#include "linkwell/scripted/ScriptedLink.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "session/SingletonScript.h"
#include "tests/support/EngineFixture.h"

namespace poromina::testing {

class SessionFixture : public EngineFixture {
 protected:
  explicit SessionFixture(engine::EngineConfig config = {}) : EngineFixture(config) {
    engine.services().prefs = &plain;
    engine.services().masked_prefs = &masked;
    link().reset();
  }

  static linkwell::scripted::ScriptedLink& link() { return linkwell::scripted::ScriptedLink::instance(); }

  // Creates the session and runs the first frame, which starts the server link.
  SingletonScript& start_session() {
    SingletonScript& s = SingletonScript::Instance(engine);
    step();
    return s;
  }

  platform::MemoryPrefsStore plain;
  platform::MemoryPrefsStore masked;
};

}  // namespace poromina::testing
