#pragma once
// The page's side of the browser backend (web_backend.js, linked with
// --js-library): the canvas, the pictures the page loaded, text measuring,
// Web Audio, the text box, captures, sharing and the page's own state.
// Strings are UTF-8, rectangles in canvas pixels from the top-left.

#include <cstdint>

extern "C" {

// Starts listening to the canvas, the text box and the page for `backend`.
void pm_attach(void* backend);
int pm_canvas_width();
int pm_canvas_height();

int pm_picture_find(const char* stem, int* id, int* width, int* height);
int pm_picture_upload(const std::uint8_t* rgba, int width, int height);
void pm_picture_release(int id);
// Copies the sprites' slice list into `out` (at most `capacity` bytes); its whole length.
int pm_slices_text(char* out, int capacity);

void pm_begin_frame();
void pm_fill(float x, float y, float w, float h, int r, int g, int b, int clipped, float cx, float cy, float cw,
             float ch);
void pm_picture(int id, float sx, float sy, float sw, float sh, float x, float y, float w, float h, int flip, int r,
                int g, int b, int a, int clipped, float cx, float cy, float cw, float ch);
void pm_text(const char* text, int size, float x, float y, int r, int g, int b, int a, int clipped, float cx,
             float cy, float cw, float ch);
void pm_end_frame();

float pm_text_width(const char* text, int size);
float pm_line_height(int size);

// Encodes the canvas as a PNG kept under `path`; the page then calls
// poromina_web_capture_done with `ticket`, at once or a little later.
void pm_capture(const char* path, int ticket);
void pm_audio_play(const char* object_name, const char* clip, float volume, int loop);
void pm_audio_stop(const char* object_name);
void pm_audio_volume(const char* object_name, float volume);
void pm_open_url(const char* url);
void pm_share(const char* text, const char* link, const char* image_path);
int pm_has_share_sheet();

void pm_show_text_box(float x, float y, float w, float h, int font_size, const char* text);
void pm_set_text_box(const char* text);
// Moves the shown box; its text and composition stay.
void pm_move_text_box(float x, float y, float w, float h, int font_size);
void pm_hide_text_box();

void pm_set_scene(const char* name);
// The game could not start; the page says why.
void pm_start_failed(const char* why);
void pm_log(const char* line);
// The page's query parameter into `out`; its length, or -1 when absent.
int pm_query(const char* name, char* out, int capacity);
int pm_language(char* out, int capacity);
int pm_origin(char* out, int capacity);
// The browser locale's digit grouping, "<separator>\t<sizes>" ("3" or "3,2"); empty if unknown.
int pm_number_grouping(char* out, int capacity);
}
