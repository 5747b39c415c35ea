#pragma once
// Plays clips on the backend's audio device. A one-shot play overlaps with
// whatever the source already plays.

#include <string>

#include "platform/engine/Component.h"

namespace poromina::engine {

struct AudioClip {
  std::string name;
  float length_seconds = 1.0f;
};

class AudioSource : public Component {
 public:
  AudioSource() { skip_updates(); }
  const AudioClip& clip() const { return clip_; }
  void set_clip(AudioClip clip) { clip_ = std::move(clip); }
  float volume() const { return volume_; }
  void set_volume(float volume);
  int priority() const { return priority_; }
  void set_priority(int priority) { priority_ = priority; }
  bool loop() const { return loop_; }
  void set_loop(bool loop) { loop_ = loop; }

  void play();
  void stop();
  void play_one_shot(const AudioClip& clip, float volume_scale = 1.0f);
  bool is_playing() const;

 private:
  AudioClip clip_;
  float volume_ = 1.0f;
  int priority_ = 128;
  bool loop_ = false;
  bool playing_ = false;
  float started_at_ = 0.0f;
};

}  // namespace poromina::engine
