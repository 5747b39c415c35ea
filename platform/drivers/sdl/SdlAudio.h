#pragma once
// Sound on SDL_mixer: a looping clip of a source is the music (one at a
// time), every other play gets a mixer channel, so plays overlap. Clips
// are "<clip>.ogg" in the asset folder's sound/ folder. Without an audio
// device the game plays silent; that is said once in the log.

#include <SDL_mixer.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/LogSink.h"
#include "platform/engine/Backend.h"

namespace poromina::drivers {

class SdlAudio final : public engine::AudioDevice {
 public:
  SdlAudio(std::filesystem::path folder, platform::LogSink log);
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  ~SdlAudio() override;

  void play(const engine::PlayedSound& sound) override;
  void stop(std::string_view object_name) override;
  void set_volume(std::string_view object_name, float volume) override;
  bool silent() const { return !open_; }

 private:

  Mix_Chunk* chunk(const std::string& clip);
  Mix_Music* music(const std::string& clip);
  void play_music(const engine::PlayedSound& sound);
  void missing(const std::string& clip);

  std::filesystem::path folder_;
  platform::LogSink log_;
  bool open_ = false;
  std::map<std::string, Mix_Chunk*> chunks_;
  std::map<std::string, Mix_Music*> tunes_;
  std::map<std::string, bool> missing_;
  std::vector<std::string> channel_owners_;  // the object each mixer channel plays for
  std::string music_owner_;
};

}  // namespace poromina::drivers
