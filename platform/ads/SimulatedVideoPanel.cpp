/*
 * Builds the advert's screen from engine UI objects under one root and drives its countdown from
 * the engine's real-time clock. open wires the objects together, start notes the time, update
 * refreshes the text and earns the reward once at zero, and on_close ends the advert and destroys
 * the root. The panel shares ownership of the advert, so the advert stays alive while the panel
 * does.
 */
#include "platform/ads/SimulatedVideoPanel.h"

#include <cmath>
#include <string>
#include <utility>

#include "platform/ads/SimulatedRewardedAd.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"

namespace poromina::platform {
namespace {

// Canvas units of the panel's own UI root (the default reference screen).
constexpr engine::Vec2 kScreen{720.0f, 1280.0f};
constexpr int kSortingOrder = 100;

engine::GameObject& make_element(engine::GameObject& parent, std::string name, engine::Vec2 position,
                                 engine::Vec2 size, bool takes_pointers) {
  engine::GameObject& o = parent.engine().create_object(std::move(name));
  o.set_parent(&parent, false);
  o.set_local_position({position.x, position.y, 0.0f});
  auto& rect = o.add_component<engine::RectTransform>();
  rect.set_size(size);
  // Off for texts, so the X laid over the close button does not take the touches meant for it.
  rect.set_raycast_target(takes_pointers);
  return o;
}

}  // namespace

void SimulatedVideoPanel::open(engine::Engine& engine, std::shared_ptr<SimulatedRewardedAd> ad, float video_seconds) {
  engine::GameObject& root = engine.create_object(kRootName);
  engine.keep_across_scenes(root);
  // Over the scene's own UI: the video covers the whole game and its close button shows.
  root.add_component<engine::Canvas>().set_sorting_order(kSortingOrder);

  // The backdrop takes every touch, so nothing beneath reacts while the video runs.
  engine::GameObject& backdrop = make_element(root, "SimulatedVideoBackdrop", {0.0f, 0.0f}, kScreen, true);
  backdrop.add_component<engine::Image>("simulated_video").set_color({1.0f, 1.0f, 1.0f, 1.0f});

  engine::GameObject& countdown = make_element(root, kCountdownName, {0.0f, 0.0f}, {600.0f, 120.0f}, false);
  auto& text = countdown.add_component<engine::Text>("");
  text.set_color({1.0f, 1.0f, 1.0f, 1.0f});
  text.set_font_size(48);

  // Measured from the screen's centre, the button ends 10 units from the edges: 300 + 50 of 360
  // and 580 + 50 of 640.
  engine::GameObject& close = make_element(root, kCloseButtonName, {300.0f, 580.0f}, {100.0f, 100.0f}, true);
  close.add_component<engine::Image>("button");
  make_element(close, "Text", {0.0f, 0.0f}, {100.0f, 100.0f}, false).add_component<engine::Text>("X").set_font_size(48);

  auto& panel = root.add_component<SimulatedVideoPanel>();
  // start and update use these fields unchecked, so they must be filled in before either runs.
  panel.ad_ = std::move(ad);
  panel.countdown_ = &text;
  panel.video_seconds_ = video_seconds;
  // The listener holds a plain reference to the panel, so it must not be called once the panel is
  // gone.
  close.add_component<engine::Button>().add_listener([&panel] { panel.on_close(); });
}

void SimulatedVideoPanel::start() {
  started_at_ = engine().real_time();
  show_remaining(static_cast<int>(std::ceil(video_seconds_)));
}

void SimulatedVideoPanel::update() {
  if (rewarded_ || closed_) return;
  const float remaining = video_seconds_ - (engine().real_time() - started_at_);
  if (remaining > 0.0f) {
    // Rounding up shows 5 while 4.2 seconds remain and 1 until the end, so this branch never shows
    // 0.
    show_remaining(static_cast<int>(std::ceil(remaining)));
    return;
  }
  // Makes the reward a one-time event; the panel then stays open until the close button is
  // pressed.
  rewarded_ = true;
  countdown_->set_text(engine().is_japanese() ? "報酬を獲得しました" : "Reward earned");
  ad_->earn_reward();
}

void SimulatedVideoPanel::on_close() {
  if (closed_) return;
  closed_ = true;
  ad_->close();
  engine().destroy(game_object());
}

void SimulatedVideoPanel::show_remaining(int seconds) {
  // Skips rebuilding the text on frames within the same second; the initial -1 lets the first call
  // through.
  if (seconds == shown_seconds_) return;
  shown_seconds_ = seconds;
  const std::string n = std::to_string(seconds);
  countdown_->set_text(engine().is_japanese() ? "報酬まであと" + n + "秒" : "Reward in " + n);
}

}  // namespace poromina::platform
