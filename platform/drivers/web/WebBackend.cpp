/*
 * Carries the engine's frames, captures, links and shares to the page through the pm_* calls, and
 * takes back the page's reports of size, visibility and finished captures. Each present resolves
 * the draw list into canvas operations and paints them only if they changed, a repaint was asked
 * for or a capture waits. A capture moves from pending_captures_ to encoding_ under a ticket, and
 * on_capture_done settles it by that ticket. Visibility and page-hide reports have no effect until
 * attach has supplied the engine.
 */
#include "platform/drivers/web/WebBackend.h"

#include <algorithm>
#include <charconv>

#include "platform/drivers/web/PageCalls.h"
#include "platform/engine/Engine.h"

namespace poromina::drivers {
namespace {

PictureShelf::Page page_pictures() {
  PictureShelf::Page page;
  page.find = [](const std::string& stem) -> std::optional<ShelfPicture> {
    ShelfPicture p;
    if (pm_picture_find(stem.c_str(), &p.id, &p.width, &p.height) == 0) return std::nullopt;
    return p;
  };
  page.upload = [](const engine::Picture& picture) {
    return pm_picture_upload(picture.rgba.data(), picture.width, picture.height);
  };
  page.release = [](int id) { pm_picture_release(id); };
  return page;
}

std::string page_slices() {
  std::string text(4096, '\0');
  const int n = pm_slices_text(text.data(), static_cast<int>(text.size()));
  // n is the full length without the terminator, so 4096 bytes hold at most 4095 characters. A
  // length of 5000 leads to a second call with room for 5001.
  if (n >= static_cast<int>(text.size())) {
    text.assign(static_cast<std::size_t>(n) + 1U, '\0');
    pm_slices_text(text.data(), n + 1);
  }
  // Cuts off the unused zero bytes; a negative n gives an empty text.
  text.resize(static_cast<std::size_t>(std::max(0, n)));
  return text;
}

int flag(bool on) { return on ? 1 : 0; }

std::string page_number_grouping() {
  std::string text(64, '\0');
  const int n = pm_number_grouping(text.data(), static_cast<int>(text.size()));
  // There is no second call here: a longer answer is cut to 63 characters, and a negative n gives
  // an empty text, which parse_grouping rejects.
  text.resize(static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(text.size()) - 1)));
  return text;
}

// "<separator>\t3" or "<separator>\t3,2" into numpunct's sizes ("\3", "\3\2").
bool parse_grouping(const std::string& text, std::string& separator, std::string& sizes) {
  const std::size_t tab = text.find('\t');
  // The separator must be 1 to 8 bytes long, which leaves room for a multi-byte UTF-8 character.
  if (tab == std::string::npos || tab == 0 || tab > 8) return false;
  std::string parsed;
  // For ",\t3,2" the tab is at 1: the first pass reads 3 from position 2, the second reads 2 from
  // position 4 and ends the loop, giving "\3\2". A trailing comma leaves an empty number, which
  // fails.
  for (std::size_t at = tab + 1;;) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    int size = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + comma, size);
    if (error != std::errc() || end != text.data() + comma || size < 1 || size > 9) return false;
    parsed += static_cast<char>(size);
    if (comma == text.size()) break;
    at = comma + 1;
  }
  // Written only once the whole text has parsed, so a failure leaves group_sizes_ empty and
  // digit_grouping answers false.
  separator = text.substr(0, tab);
  sizes = parsed;
  return true;
}

}  // namespace

// Members are initialised in the header's order, so log_ must stay declared before pictures_,
// which is given log_ because the parameter has been moved from.
WebBackend::WebBackend(platform::LogSink log)
    : log_(std::move(log)),
      pictures_(page_pictures(), page_slices(), log_),
      frame_(pictures_, metrics_),
      share_sheet_(pm_has_share_sheet() != 0) {
  screen_ = {std::max(1, pm_canvas_width()), std::max(1, pm_canvas_height())};
  parse_grouping(page_number_grouping(), group_separator_, group_sizes_);
  // Comes last, so the page gets the pointer only after the screen size and grouping are set.
  pm_attach(this);
}

bool WebBackend::digit_grouping(std::string& separator, std::string& sizes) const {
  if (group_sizes_.empty()) return false;
  separator = group_separator_;
  sizes = group_sizes_;
  return true;
}

WebBackend::~WebBackend() { pm_hide_text_box(); }

void WebBackend::attach(engine::Engine& engine) {
  // Not owned: the engine must outlive every later call that uses it.
  engine_ = &engine;
  engine.ui_pointer().set_enabled(true);
}

void WebBackend::present(const engine::DrawList& frame) {
  const std::vector<CanvasOp>& ops = frame_.resolve(frame, screen_);
  pictures_.end_frame();
  // Stands before the early return, so the page learns of a new scene even when its first frame
  // looks like the last one.
  if (engine_ != nullptr && engine_->scene_name() != scene_) {
    scene_ = engine_->scene_name();
    pm_set_scene(scene_.c_str());
  }
  // A frame that would look as the last one did is not drawn again.
  if (ops == last_ops_ && !repaint_ && pending_captures_.empty()) return;
  paint(ops);
  last_ops_ = ops;
  repaint_ = false;
  std::vector<PendingCapture> captures;
  captures.swap(pending_captures_);  // the page may report back inside pm_capture
  for (PendingCapture& capture : captures) {
    const int ticket = next_ticket_++;
    // Stored before pm_capture: a report made inside that call would otherwise find no ticket and
    // be dropped, leaving the operation unfinished.
    encoding_.emplace(ticket, std::move(capture.done));
    pm_capture(capture.path.c_str(), ticket);
  }
}

void WebBackend::paint(const std::vector<CanvasOp>& ops) {
  pm_begin_frame();
  for (const CanvasOp& op : ops) {
    // Each operation carries its own clip; the rectangle counts only when the clipped flag is 1.
    const CanvasRect& c = op.clip;
    const int clipped = flag(op.clipped);
    switch (op.kind) {
      case CanvasOp::Kind::Fill:
        pm_fill(op.to.x, op.to.y, op.to.width, op.to.height, op.colour.r, op.colour.g, op.colour.b, clipped, c.x,
                c.y, c.width, c.height);
        break;
      case CanvasOp::Kind::Picture:
        pm_picture(op.picture, op.from.x, op.from.y, op.from.width, op.from.height, op.to.x, op.to.y, op.to.width,
                   op.to.height, flag(op.flip), op.colour.r, op.colour.g, op.colour.b, op.colour.a, clipped, c.x, c.y,
                   c.width, c.height);
        break;
      case CanvasOp::Kind::Text:
        pm_text(op.text.c_str(), op.font_size, op.to.x, op.to.y, op.colour.r, op.colour.g, op.colour.b, op.colour.a,
                clipped, c.x, c.y, c.width, c.height);
        break;
    }
  }
  pm_end_frame();
}

void WebBackend::capture_screen(const std::string& path, std::shared_ptr<engine::CaptureOperation> done) {
  // Only queued here; the waiting entry makes the next present paint even an unchanged frame.
  pending_captures_.push_back({path, std::move(done)});
}

void WebBackend::on_capture_done(int ticket, bool ok, const std::string& why) {
  const auto it = encoding_.find(ticket);
  if (it == encoding_.end()) return;  // not ours, or reported twice
  const std::shared_ptr<engine::CaptureOperation> done = std::move(it->second);
  // Erased before succeed or fail runs, so a second report of the ticket finds nothing, even one
  // made from inside them.
  encoding_.erase(it);
  if (!done) return;
  if (ok) {
    done->succeed();
  } else {
    if (log_) log_("cannot capture the screen: " + why);
    done->fail(why);
  }
}

// A string_view need not end in a zero byte, so a terminated copy is made; it lives until the call
// returns.
void WebBackend::open_url(std::string_view url) { pm_open_url(std::string(url).c_str()); }

void WebBackend::share(const engine::ShareRequest& request) {
  pm_share(request.text.c_str(), request.link.c_str(), request.image_path.c_str());
}

void WebBackend::on_resized(int width, int height) {
  screen_ = {std::max(1, width), std::max(1, height)};
  // Resizing a canvas clears it, so the frame must be painted again even if its operations are
  // unchanged.
  repaint_ = true;
}

// One pause per trip to the background.
void WebBackend::on_visibility(bool hidden) {
  // A repeated report of the same state stops here, so hiding twice pauses the engine once.
  if (hidden == paused_ || engine_ == nullptr) return;
  paused_ = hidden;
  engine_->pause(hidden);
  repaint_ = true;
}

void WebBackend::on_page_hide() {
  // Pauses before quitting; if the page was already hidden this does nothing and only the quit
  // follows.
  on_visibility(true);
  if (engine_ != nullptr) engine_->quit();
}

}  // namespace poromina::drivers
