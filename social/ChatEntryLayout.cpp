/*
 * Lays out one chat entry from its message outwards: the message is measured first, its height
 * decides the entry's height, and the labels are then placed down from the entry's top edge. Sizes
 * are in canvas units but text is measured in screen pixels, so the label's present scale converts
 * between the two. A change of scale can alter the wrapping and calls for a new fit.
 */
#include "social/ChatEntryLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/TextMetrics.h"

namespace poromina {
namespace {

// Canvas units.
constexpr float kHeaderHeight = 34.0f;
constexpr float kHeaderToMessage = 2.0f;
constexpr float kMessagePadding = 6.0f;  // ink to the rectangle's edges, both ways
constexpr float kMinMessageHeight = 40.0f;

struct Label {
  engine::GameObject* object = nullptr;
  engine::Text* text = nullptr;
  engine::RectTransform* rect = nullptr;
};

Label label_of(engine::GameObject& entry, const char* name) {
  Label l;
  l.object = entry.find_child(name);
  if (l.object == nullptr) return l;
  l.text = l.object->get_component<engine::Text>();
  l.rect = l.object->get_component<engine::RectTransform>();
  return l;
}

// Screen pixels per canvas unit where the label is drawn now.
float pixels_per_unit(const engine::RectTransform& rect) {
  const float units = std::fabs(rect.size().y);
  const float pixels = rect.screen_size().y;
  // A zero height on either side gives 1, so message_height never divides by zero.
  return units > 0.0f && pixels > 0.0f ? pixels / units : 1.0f;
}

// The message's height in canvas units, as the painter will wrap it.
float message_height(const Label& message, const engine::TextMetrics& metrics) {
  const float scale = pixels_per_unit(*message.rect);
  const int pixel_size = std::max(1, static_cast<int>(std::lround(static_cast<float>(message.text->font_size()) * scale)));
  const engine::FittedText fitted = engine::fit_text(metrics, message.text->text(), pixel_size, message.rect->size().x * scale);
  // At scale 0.5, text 50 pixels high takes 100 units, 112 with padding; a 10-pixel line comes to
  // 32 and is raised to 40.
  return std::max(kMinMessageHeight, fitted.extent.y / scale + 2.0f * kMessagePadding);
}

void place(const Label& l, float y) {
  if (l.object == nullptr) return;
  const engine::Vec3 at = l.object->local_position();
  l.object->set_local_position({at.x, y, at.z});
}

}  // namespace

void fit_chat_entry(engine::GameObject& entry, const engine::TextMetrics& metrics) {
  auto* rect = entry.get_component<engine::RectTransform>();
  const Label message = label_of(entry, "Text2");
  if (rect == nullptr || message.text == nullptr || message.rect == nullptr) return;
  const float message_h = message_height(message, metrics);
  message.rect->set_size({message.rect->size().x, message_h});
  const float height = kHeaderHeight + kHeaderToMessage + message_h;
  rect->set_size({rect->size().x, height});
  // Positions count from the entry's middle: a 40-unit message makes the entry 76 high, with its
  // top at 38, the header centre at 21 and the message centre at -18.
  const float top = height / 2.0f;
  const float header_y = top - kHeaderHeight / 2.0f;
  place(label_of(entry, "Text1"), header_y);
  place(label_of(entry, "Text3"), header_y);
  place(message, top - kHeaderHeight - kHeaderToMessage - message_h / 2.0f);
}

}  // namespace poromina
