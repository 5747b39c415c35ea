// The ways out of the game: the screenshot share, the developer page and
// the house advert with its two fetches.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "common/SoundScript.h"
#include "common/Utf8.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "platform/http/HttpClient.h"
#include "platform/image/PictureDecode.h"
#include "platform/settings/Settings.h"

namespace poromina {
namespace {

constexpr const char* kScreenshotName = "Screenshot.png";
// The advert picture is made for 512 x 512 pixels at this many pixels per unit.
constexpr float kHouseadPixels = 512.0f;
constexpr float kHouseadPixelsPerUnit = 0.1953125f;
constexpr float kShareNoticeSeconds = 2.0f;

std::shared_ptr<platform::HttpRequest> fetch(engine::Engine& engine, const std::string& url) {
  platform::HttpClient* http = engine.services().http;
  if (http == nullptr) return nullptr;
  // The advert is the same for every language.
  return http->get(url, {{"Accept-Language", "ja"}});
}

// The body up to its first line break, as well-formed UTF-8.
std::string first_line(const std::string& body) {
  const std::string_view line(body.data(), std::min(body.find_first_of("\r\n"), body.size()));
  std::string out(utf8_sanitized_capacity(line.size()), '\0');
  const auto clean = sanitize_utf8(line, out);
  return clean ? std::string(*clean) : std::string();
}

}  // namespace

void GameSceneScript::start_housead_fetches() {
  const platform::Settings* settings = engine().services().settings;
  if (settings == nullptr || settings->housead_image_url.empty() || settings->housead_link_url.empty()) return;
  start_task(get_housead_image(settings->housead_image_url));
  start_task(get_housead_url(settings->housead_link_url));
}

void GameSceneScript::on_share() { start_task(screenshot_share()); }

engine::Task GameSceneScript::screenshot_share() {
  const std::string path = engine().persistent_data_path() + "/" + kScreenshotName;
  std::error_code ec;
  std::filesystem::remove(path, ec);  // an old screenshot must not be shared for the new one
  // The backend says when the picture is written: a window writes a file,
  // the browser keeps its own copy under the path, so no file is polled.
  const auto captured = engine().capture_screen(kScreenshotName);
  co_await engine::wait_for(captured);
  // Without the picture the text and link are still worth sharing.
  if (!captured->ok()) engine().log("sharing without the screenshot: " + captured->error());
  const platform::Settings* settings = engine().services().settings;
  const std::string link = settings != nullptr ? settings->share_link : std::string();
  engine().share(std::string(engine().is_japanese() ? "ポロミナ" : "Poromina") + "\n" + link, "",
                 captured->ok() ? path : std::string());
  if (engine().backend().shares_to_clipboard()) start_task(show_share_notice());
}

engine::Task GameSceneScript::show_share_notice() {
  if (share_notice == nullptr) co_return;
  engine::GameObject* label = share_notice->find_child("Text");
  if (auto* text = label != nullptr ? label->get_component<engine::Text>() : nullptr) {
    text->set_text(engine().is_japanese() ? "コピーしました" : "Copied");
  }
  share_notice->set_active(true);
  const int shown = ++share_notices_;
  co_await engine::wait_seconds(kShareNoticeSeconds);
  // A later share keeps the notice up for its own two seconds.
  if (shown == share_notices_) share_notice->set_active(false);
}

void GameSceneScript::on_developer() {
  if (is_panel) return;
  SoundScript::play_named(engine(), "DecisionSound1Object");
  const platform::Settings* settings = engine().services().settings;
  if (settings == nullptr || settings->developer_url.empty()) {
    if (!std::exchange(told_no_developer_url_, true)) engine().log("no developer page URL is set (developer_url)");
    return;
  }
  engine().open_url(settings->developer_url);
}

void GameSceneScript::on_housead() {
  if (!housead_url.empty()) engine().open_url(housead_url);
}

engine::Task GameSceneScript::get_housead_image(std::string url) {
  co_await engine::wait_seconds(1.0f);
  const auto request = fetch(engine(), url);
  if (!request) co_return;
  co_await engine::wait_for(request);
  if (!request->ok()) co_return;
  // Decoded on a worker: the frame loop goes on meanwhile.
  const auto decode = platform::PictureDecode::start(request->body());
  co_await engine::wait_for(decode);
  decode->finish();
  std::optional<engine::Picture>& picture = decode->picture();
  engine::Image* image = housead_button != nullptr ? housead_button->game_object().get_component<engine::Image>() : nullptr;
  if (!picture || image == nullptr) {
    if (!picture) engine().log("house advert picture: " + decode->why());
    co_return;
  }
  engine::PictureSprite sprite;
  // A smaller picture shows whole rather than a rectangle past its edges.
  sprite.width = std::min(kHouseadPixels, static_cast<float>(picture->width));
  sprite.height = std::min(kHouseadPixels, static_cast<float>(picture->height));
  sprite.pixels_per_unit = kHouseadPixelsPerUnit;
  sprite.picture = std::make_shared<const engine::Picture>(std::move(*picture));
  image->set_picture(std::move(sprite));
  // Drawn at its own shape inside the button, whatever the window.
  image->set_preserve_aspect(true);
  image->set_color({1.0f, 1.0f, 1.0f, 1.0f});
  is_housead_image = true;
  // Shown from now on: without its picture the button stays hidden.
  housead_button->game_object().set_active(true);
}

engine::Task GameSceneScript::get_housead_url(std::string url) {
  co_await engine::wait_seconds(1.0f);
  const auto request = fetch(engine(), url);
  if (!request) co_return;
  co_await engine::wait_for(request);
  if (!request->ok() || request->body().empty()) co_return;
  housead_url = first_line(request->body());
  is_housead_url = true;
}

}  // namespace poromina
