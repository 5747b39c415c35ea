#pragma once
// A clip of an animation: its length and the events that fire when the
// playback passes their time. An event at the clip's length fires when a
// clip that does not loop ends, once; a looping clip fires it every lap.

#include <functional>
#include <string>
#include <vector>

namespace poromina::engine {

class GameObject;

struct AnimationEvent {
  float time = 0.0f;  // seconds from the clip's start
  // Called with the animated object.
  std::function<void(GameObject&)> call;
};

struct AnimationClip {
  std::string name;
  float length = 1.0f;  // seconds
  bool loop = true;
  std::vector<AnimationEvent> events;
};

}  // namespace poromina::engine
