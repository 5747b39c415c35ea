#pragma once
// A timeline: calls functions at given times after its object starts, each
// once, in the order of their times. It runs on game time, one step a frame.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace poromina::engine {

class GameObject;

class Timeline : public Component {
 public:
  struct Cue {
    float time = 0.0f;  // seconds after the start
    std::string name;   // for the reader of a scene, and the trace
    std::function<void(GameObject&)> call;
  };

  // Cues may be added in any order; those of the same time keep their order.
  void add_cue(float time, std::string name, std::function<void(GameObject&)> call);
  const std::vector<Cue>& cues() const { return cues_; }
  float elapsed() const { return elapsed_; }
  bool finished() const { return next_ >= cues_.size(); }

  void update() override;
  // One frame of `seconds`; update() calls it with the engine's frame time.
  void advance(float seconds);

 private:
  std::vector<Cue> cues_;
  std::size_t next_ = 0;
  float elapsed_ = 0.0f;
};

}  // namespace poromina::engine
