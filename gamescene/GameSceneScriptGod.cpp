// The god gauge, the fade into god mode and its timer, the god button that
// offers the video, and kills by thunder.

#include "common/SoundScript.h"
#include "gamescene/GameSceneScript.h"
#include "gamescene/GodBackdrop.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "platform/prefs/PrefsStore.h"
#include "session/PersistedKeys.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

constexpr float kBackdropAlphaStep = 0.01f;
constexpr float kBackdropAlphaLimit = 0.7f;
constexpr float kMusicFadeOutStep = 0.02f;
constexpr float kMusicFadeInStep = 0.02f;
constexpr float kMusicPlayVolume = 0.5f;
constexpr float kGodButtonStep = 0.03f;
constexpr int kGodMusicPriority = 1;
// One in max_gauge / 5 counted kills brings the god button out.
constexpr int kGodButtonChanceDivisor = 5;
constexpr engine::Color kLockedTint{0.45f, 0.45f, 0.5f, 1.0f};

void set_horizontal_scale(engine::Component* widget, float x) {
  if (widget == nullptr) return;
  engine::Vec3 scale = widget->game_object().local_scale();
  scale.x = x;
  widget->game_object().set_local_scale(scale);
}

void set_shown(engine::Component* widget, bool shown) {
  // Switched only on a change, so a repeated call leaves the object alone.
  if (widget != nullptr && widget->game_object().active_self() != shown) widget->game_object().set_active(shown);
}

}  // namespace

// Counts a kill toward the gauge and starts god mode once the gauge passes max_gauge, not when it
// meets it. With max_gauge 100 the 100th kill fills the meter and the 101st calls god_start. Kills
// during god mode add nothing.
void GameSceneScript::god_gauge_add() {
  if (tutorial8 == 0) return;
  const int max_gauge = instance->max_gauge;
  if (instance->gauge <= max_gauge && !is_god_mode) {
    instance->gauge = instance->gauge + 1;
    const int r = engine().random().range_int(1, max_gauge / kGodButtonChanceDivisor);
    // A winning draw while is_loaded is false is lost, not held for later.
    if (r == 1 && instance->is_loaded) instance->is_god_button = true;
  }
  if (instance->gauge > max_gauge) {
    set_shown(god_meter_blue, false);
    set_shown(god_meter_red, true);
    set_horizontal_scale(god_meter_red, 1.0f);
    god_start();
  }
}

// Withdraws the video offer, then either begins the fade or, while tutorial9 is 0, opens its panel
// instead.
void GameSceneScript::god_start() {
  instance->is_god_button = false;
  if (tutorial9 != 0) {
    is_transition = true;
  } else {
    // Leaves the gauge above its maximum, so the next god_gauge_add skips the increment and tries
    // again.
    if (is_panel) return;
    is_panel = true;
    open_panel(panel_tutorial9);
  }
  park_god_button();
  // Emptied before the fade, so kills made during the fade already count toward the next round.
  instance->gauge = 0;
  store_gauge();
}

void GameSceneScript::park_god_button() {
  if (button_god == nullptr) return;
  engine::GameObject& button = button_god->game_object();
  engine::Vec3 at = button.world_position();
  at.x = god_off_position;
  button.set_world_position(at);
}

// One clock reading serves both the fade and the timer: on the frame god mode begins the elapsed
// time is 0 and the red meter is full.
void GameSceneScript::god_frame_steps() {
  const float now = engine().real_time();
  god_meter_step();
  god_button_slide_step();
  god_button_rest_step();
  god_fade_step(now);
  god_timer_step(now);
  music_fade_in_step();
}

void GameSceneScript::god_meter_step() {
  const int max_gauge = instance->max_gauge;
  // Guards the division below.
  if (max_gauge == 0) return;
  set_horizontal_scale(god_meter_blue, static_cast<float>(instance->gauge) / static_cast<float>(max_gauge));
  show_gauge_state();
}

void GameSceneScript::show_gauge_state() {
  // Told apart at a glance: grey while kills cannot fill it yet (the tour is
  // not over), blue while it fills, gold once it is full.
  if (god_meter_blue == nullptr) return;
  // Full already at max_gauge, one kill before god_start is called.
  const bool full = instance->gauge >= instance->max_gauge;
  god_meter_blue->set_sprite(full ? "meter_full" : "meter_blue");
  god_meter_blue->set_color(tutorial8 == 0 ? kLockedTint : engine::Color{1.0f, 1.0f, 1.0f, 1.0f});
  // White reads on the dark back and the blue; on the bright gold it goes dark.
  engine::GameObject* label = gauge_panel != nullptr ? gauge_panel->game_object().find_child("TextGodGauge") : nullptr;
  if (auto* text = label != nullptr ? label->get_component<engine::Text>() : nullptr) {
    text->set_color(full ? engine::Color{0.28f, 0.14f, 0.0f, 1.0f} : engine::Color{1.0f, 1.0f, 1.0f, 1.0f});
  }
}

void GameSceneScript::god_button_slide_step() {
  if (!instance->is_god_button || button_god == nullptr) return;
  engine::GameObject& button = button_god->game_object();
  const engine::Vec3 at = button.world_position();
  if (god_position < at.x) {
    button.set_world_position({at.x - kGodButtonStep, at.y, 0.0f});
    god_button_stay_time = kGodButtonStayFrames;
  }
}

// Counts down while the button rests. The sound plays only at the untouched count of 500; the
// count falls below zero after 501 frames, and the next one parks the button.
void GameSceneScript::god_button_rest_step() {
  if (!instance->is_god_button || button_god == nullptr) return;
  if (button_god->game_object().world_position().x > god_position) return;
  if (god_button_stay_time < 0) {
    instance->is_god_button = false;
    park_god_button();
    god_button_stay_time = kGodButtonStayFrames;
    return;
  }
  if (god_button_stay_time == kGodButtonStayFrames) SoundScript::play_named(engine(), "GodSoundObject");
  --god_button_stay_time;
}

// The backdrop's own alpha is the progress of the fade: from 0 it takes about 70 frames, while
// music at 0.5 is silent after about 25.
void GameSceneScript::god_fade_step(float now) {
  if (!is_transition) return;
  const float a = god_backdrop_alpha(god_back) + kBackdropAlphaStep;
  if (a < kBackdropAlphaLimit) {
    set_god_backdrop_alpha(god_back, a);
  } else {
    time_god_start = now;
    is_god_mode = true;
    is_transition = false;
    if (sound_source != nullptr) {
      sound_source->stop();
      sound_source->set_clip(bgm2);
      sound_source->set_priority(kGodMusicPriority);
      sound_source->play();
      sound_source->set_volume(1.0f);
    }
  }
  // Also runs on the frame of the switch, so the god music goes from 1.0 to 0.98 and stays there.
  if (music_volume() > 0.0f) set_music_volume(music_volume() - kMusicFadeOutStep);
}

void GameSceneScript::god_timer_step(float now) {
  if (!is_god_mode) return;
  const float god_time = instance->god_time;
  const float e = now - time_god_start;
  if (god_time < e) {
    is_god_mode = false;
    set_shown(god_meter_blue, true);
    set_shown(god_meter_red, false);
    // Back to 0, where the next fade starts counting.
    set_god_backdrop_alpha(god_back, 0.0f);
    if (sound_source != nullptr) {
      sound_source->stop();
      sound_source->set_clip(bgm1);
      sound_source->play();
      // Starts silent so that music_fade_in_step can raise it, beginning this same frame.
      sound_source->set_volume(0.0f);
    }
    return;
  }
  // The red meter shows the share of time left: 4 seconds into 10 gives 0.6.
  set_horizontal_scale(god_meter_red, (god_time - e) / god_time);
}

void GameSceneScript::music_fade_in_step() {
  if (is_transition || is_god_mode || is_video) return;
  if (music_volume() < kMusicPlayVolume) set_music_volume(music_volume() + kMusicFadeInStep);
}

void GameSceneScript::on_god_button() {
  if (is_panel || button_god == nullptr) return;
  // Only once it has arrived: a click while it slides, or exactly at the stop, is ignored.
  if (!(button_god->game_object().world_position().x < god_position)) return;
  is_panel = true;
  SoundScript::play_named(engine(), "DecisionSound1Object");
  open_panel(panel_god);
}

void GameSceneScript::start_video() {
  set_music_volume(0.0f);
  // Holds music_fade_in_step off; without it the volume would climb again from the next frame.
  is_video = true;
  instance->pushAds();
}

void GameSceneScript::thunder_hit() {
  // No smash sound and no gauge for a kill by thunder.
  count_kill();
}

void GameSceneScript::set_music_volume(float volume) {
  if (sound_source != nullptr) sound_source->set_volume(volume);
}

// Without a source this reads 0, so the fade-out has nothing to lower.
float GameSceneScript::music_volume() const { return sound_source != nullptr ? sound_source->volume() : 0.0f; }

}  // namespace poromina
