#include "platform/drivers/sdl/SdlAudio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace poromina::drivers {
namespace {

constexpr int kChannels = 32;

int mixer_volume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

bool plain_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '_' || c == '-';
  });
}

// ALSA prints its own lines to stderr when there is no sound card; the
// game says so once itself. SDL loads the same libasound later, so the
// handler set here holds for it. Without libasound there is nothing to quiet.
void alsa_says_nothing(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* /*fmt*/,
                       ...) {}

void quiet_alsa() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(ErrorHandler);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  auto* set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(&alsa_says_nothing);
  // Kept open: the handler must stay while SDL uses the library.
}

}  // namespace

SdlAudio::SdlAudio(std::filesystem::path folder, platform::LogSink log)
    : folder_(std::move(folder)), log_(std::move(log)) {
  quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    if (log_) log_(std::string("no audio device, sound is off: ") + SDL_GetError());
    return;
  }
  Mix_Init(MIX_INIT_OGG);
  open_ = true;
  Mix_AllocateChannels(kChannels);
  channel_owners_.resize(kChannels);
}

SdlAudio::~SdlAudio() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  for (auto& [name, c] : chunks_) Mix_FreeChunk(c);
  for (auto& [name, m] : tunes_) Mix_FreeMusic(m);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::missing(const std::string& clip) {
  if (missing_[clip]) return;
  missing_[clip] = true;
  if (log_) log_("no sound named " + clip + " in " + (folder_ / "sound").string());
}

Mix_Chunk* SdlAudio::chunk(const std::string& clip) {
  if (auto it = chunks_.find(clip); it != chunks_.end()) return it->second;
  Mix_Chunk* c = plain_name(clip) ? Mix_LoadWAV((folder_ / "sound" / (clip + ".ogg")).string().c_str()) : nullptr;
  if (c == nullptr) missing(clip);
  chunks_[clip] = c;
  return c;
}

Mix_Music* SdlAudio::music(const std::string& clip) {
  if (auto it = tunes_.find(clip); it != tunes_.end()) return it->second;
  Mix_Music* m = plain_name(clip) ? Mix_LoadMUS((folder_ / "sound" / (clip + ".ogg")).string().c_str()) : nullptr;
  if (m == nullptr) missing(clip);
  tunes_[clip] = m;
  return m;
}

void SdlAudio::play_music(const engine::PlayedSound& sound) {
  Mix_Music* m = music(sound.clip);
  if (m == nullptr) return;
  music_owner_ = sound.object_name;
  Mix_VolumeMusic(mixer_volume(sound.volume));
  Mix_PlayMusic(m, -1);
}

void SdlAudio::play(const engine::PlayedSound& sound) {
  if (!open_) return;
  if (!sound.one_shot && sound.loop) {
    play_music(sound);
    return;
  }
  // Objects of one name (every goblin) share it, so a new play never cuts
  // an earlier one short: a cry ends by itself.
  Mix_Chunk* c = chunk(sound.clip);
  if (c == nullptr) return;
  const int ch = Mix_PlayChannel(-1, c, 0);
  if (ch < 0 || ch >= static_cast<int>(channel_owners_.size())) return;
  Mix_Volume(ch, mixer_volume(sound.volume));
  channel_owners_[static_cast<std::size_t>(ch)] = sound.object_name;
}

void SdlAudio::stop(std::string_view object_name) {
  if (!open_) return;
  if (music_owner_ == object_name) {
    Mix_HaltMusic();
    music_owner_.clear();
  }
  for (std::size_t i = 0; i < channel_owners_.size(); ++i) {
    if (channel_owners_[i] == object_name) Mix_HaltChannel(static_cast<int>(i));
  }
}

void SdlAudio::set_volume(std::string_view object_name, float volume) {
  if (!open_) return;
  if (music_owner_ == object_name) Mix_VolumeMusic(mixer_volume(volume));
  for (std::size_t i = 0; i < channel_owners_.size(); ++i) {
    if (channel_owners_[i] == object_name && Mix_Playing(static_cast<int>(i)) != 0) {
      Mix_Volume(static_cast<int>(i), mixer_volume(volume));
    }
  }
}

}  // namespace poromina::drivers
