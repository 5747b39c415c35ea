#pragma once
// One chat log entry laid out around its message: the sender line on top,
// the message wrapped below it, and the entry as high as both, so a long
// line pushes the entries after it down instead of spilling over them.

namespace poromina {

namespace engine {
class GameObject;
class TextMetrics;
}  // namespace engine

// Sizes and places the entry's texts ("Text1" sender, "Text2" message,
// "Text3" time stamp) and the entry itself, measured at the entry's
// present screen scale.
void fit_chat_entry(engine::GameObject& entry, const engine::TextMetrics& metrics);

}  // namespace poromina
