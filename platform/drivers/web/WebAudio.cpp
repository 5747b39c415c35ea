/*
 * Hands sounds to the page, with volumes held to 0..1 and the loop flag as an int; clips without a
 * plain name are dropped silently.
 */
#include "platform/drivers/web/WebAudio.h"

#include <algorithm>
#include <string>

#include "platform/drivers/shared/SpriteNames.h"
#include "platform/drivers/web/PageCalls.h"

namespace poromina::drivers {

void WebAudio::play(const engine::PlayedSound& sound) {
  // Only files of the sound folder are asked for.
  if (!is_plain_sprite_name(sound.clip)) return;
  // One-shot wins over loop: a sound with both set is passed as not looping.
  pm_audio_play(sound.object_name.c_str(), sound.clip.c_str(), std::clamp(sound.volume, 0.0f, 1.0f),
                !sound.one_shot && sound.loop ? 1 : 0);
}

// The view may lack a terminating null, so it is copied first.
void WebAudio::stop(std::string_view object_name) { pm_audio_stop(std::string(object_name).c_str()); }

void WebAudio::set_volume(std::string_view object_name, float volume) {
  pm_audio_volume(std::string(object_name).c_str(), std::clamp(volume, 0.0f, 1.0f));
}

}  // namespace poromina::drivers
