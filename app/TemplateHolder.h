#pragma once
// Keeps a scene's templates alive for as long as the scene, so that the
// fields pointing at them stay valid.

#include <deque>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"

namespace poromina::app {

class TemplateHolder : public engine::Component {
 public:
  // The reference stays valid until the holder goes.
  const engine::Template& keep(engine::Template source) { return templates_.emplace_back(std::move(source)); }

 private:
  std::deque<engine::Template> templates_;
};

}  // namespace poromina::app
