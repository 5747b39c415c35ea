/*
 * Answers the pm_ calls natively by reading and writing one shared FakePageState, so a test sets
 * what the page should report, runs the backend and then looks at what was recorded. Calls that
 * return text go through copy_out. Calls with empty bodies leave no trace, so no test can check
 * them here.
 */
#include "tests/platform/web/FakePage.h"

#include <cstring>
#include <string>

#include "platform/drivers/web/PageCalls.h"

namespace poromina::testing_web {

// Built on first use and kept until the process ends, so whatever one test leaves in it is seen by
// the next unless it is reset.
FakePageState& fake_page() {
  static FakePageState state;
  return state;
}

}  // namespace poromina::testing_web

namespace {

using poromina::testing_web::fake_page;

// Returns the full length even when the text was cut, so a caller can tell by a result not below
// capacity. "en" with a capacity of 2 writes "e" and the terminator and returns 2. A capacity of 0
// writes nothing.
int copy_out(const std::string& text, char* out, int capacity) {
  if (capacity > 0) {
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(text.size());
}

}  // namespace

extern "C" {

void pm_attach(void*) {}
int pm_canvas_width() { return fake_page().width; }
int pm_canvas_height() { return fake_page().height; }

// The id is the stem's place in the sorted map, so adding a stem that sorts earlier shifts the ids
// after it. On a miss the outputs stay untouched.
int pm_picture_find(const char* stem, int* id, int* width, int* height) {
  const auto& pictures = fake_page().pictures;
  const auto it = pictures.find(stem);
  if (it == pictures.end()) return 0;
  *id = static_cast<int>(std::distance(pictures.begin(), it));
  *width = it->second.first;
  *height = it->second.second;
  return 1;
}
// Every upload gets the same id, so two uploads cannot be told apart.
int pm_picture_upload(const std::uint8_t*, int, int) { return 500; }
void pm_picture_release(int) {}
int pm_slices_text(char* out, int capacity) { return copy_out("", out, capacity); }

// Cleared at the start and not at the end, so a test can read a frame's texts once it is finished.
void pm_begin_frame() { fake_page().texts_drawn.clear(); }
void pm_fill(float, float, float, float, int, int, int, int, float, float, float, float) {}
void pm_picture(int, float, float, float, float, float, float, float, float, int, int, int, int, int, int, float,
                float, float, float) {}
void pm_text(const char* text, int, float, float, int, int, int, int, int, float, float, float, float) {
  fake_page().texts_drawn.emplace_back(text);
}
void pm_end_frame() { ++fake_page().frames_painted; }

float pm_text_width(const char* text, int size) { return static_cast<float>(std::strlen(text) * size) / 2.0f; }
float pm_line_height(int size) { return static_cast<float>(size); }

// Path and ticket are added together and share an index. No picture is written.
void pm_capture(const char* path, int ticket) {
  fake_page().captures.emplace_back(path);
  fake_page().capture_tickets.push_back(ticket);
}
void pm_audio_play(const char* object_name, const char* clip, float, int) {
  fake_page().played.push_back(std::string(object_name) + ":" + clip);
}
void pm_audio_stop(const char* object_name) { fake_page().stopped.emplace_back(object_name); }
void pm_audio_volume(const char*, float) {}
void pm_open_url(const char* url) { fake_page().opened.emplace_back(url); }
void pm_share(const char*, const char*, const char*) {}
int pm_has_share_sheet() { return 0; }
int pm_number_grouping(char* out, int capacity) { return copy_out(fake_page().number_grouping, out, capacity); }

void pm_show_text_box(float, float, float, float, int, const char* text) {
  fake_page().box_shown = true;
  fake_page().box_text = text;
}
void pm_set_text_box(const char* text) { fake_page().box_text = text; }
// The only call that records a position; showing the box leaves box_at as it was.
void pm_move_text_box(float x, float y, float, float, int) {
  ++fake_page().box_moves;
  fake_page().box_at = {x, y};
}
void pm_hide_text_box() {
  fake_page().box_shown = false;
  fake_page().box_text.clear();
}

void pm_set_scene(const char*) {}
void pm_start_failed(const char*) {}
void pm_log(const char* line) { fake_page().log.emplace_back(line); }
// Leaves the buffer unwritten, so the caller must check the result first.
int pm_query(const char*, char*, int) { return -1; }
int pm_language(char* out, int capacity) { return copy_out("en", out, capacity); }
int pm_origin(char* out, int capacity) { return copy_out("http://127.0.0.1", out, capacity); }
}
