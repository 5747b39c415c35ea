/*
 * Both calls go through the owning object, so the component must already be attached to one.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace poromina::engine {

Engine& Component::engine() const { return object_->engine(); }

void Component::start_task(Task task) { engine().start_task(*this, std::move(task)); }

}  // namespace poromina::engine
