#pragma once
// Sound through the page's Web Audio: a looping clip of a source is the
// music (one at a time), every other play is its own voice, so plays
// overlap. Clips are "assets/sound/<clip>.ogg". Browsers start sound only
// after the first touch or click; the page makes its audio context then,
// and the music asked for before it starts with it.

#include "platform/engine/Backend.h"

namespace poromina::drivers {

class WebAudio final : public engine::AudioDevice {
 public:
  void play(const engine::PlayedSound& sound) override;
  void stop(std::string_view object_name) override;
  void set_volume(std::string_view object_name, float volume) override;
};

}  // namespace poromina::drivers
