/*
 * Tracks whether the source plays and passes its sounds to the audio device under the object's
 * name.
 */
#include "platform/engine/audio/AudioSource.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace poromina::engine {

void AudioSource::set_volume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  // When nothing plays, the stored volume reaches the device with the next play().
  if (playing_) engine().backend().audio().set_volume(game_object().name(), volume_);
}

void AudioSource::play() {
  playing_ = true;
  started_at_ = engine().time();
  const std::string& name = game_object().name();
  engine().trace().emit("sound", {{"name", name}, {"clip", clip_.name}});
  engine().backend().audio().play(PlayedSound{name, clip_.name, volume_, false, loop_});
}

void AudioSource::stop() {
  if (!playing_) return;
  playing_ = false;
  engine().backend().audio().stop(game_object().name());
}

void AudioSource::play_one_shot(const AudioClip& clip, float volume_scale) {
  const std::string& name = game_object().name();
  engine().trace().emit("sound", {{"name", name}, {"clip", clip.name}});
  // Leaves playing_ and started_at_ alone, so is_playing() takes no account of one-shots.
  engine().backend().audio().play(PlayedSound{name, clip.name, volume_ * volume_scale, true});
}

bool AudioSource::is_playing() const {
  if (!playing_) return false;
  // playing_ stays set when a clip runs out, so the end comes from the clock: a 2 s clip started
  // at 5 s plays until 7 s.
  return loop_ || engine().time() - started_at_ < clip_.length_seconds;
}

}  // namespace poromina::engine
