/*
 * Stamps events and hands them to the output stream, the listener and the in-memory list,
 * whichever are on. Between begin_message and end_message the lines gather in held_, so that
 * end_message can compare them with the last dropped message and either write them or count a
 * repeat.
 */
#include "platform/engine/Trace.h"

#include <cmath>
#include <iostream>

namespace poromina::engine {

bool Trace::open_file(const std::string& path) {
  if (path == "-") {
    out_ = &std::cout;
    return true;
  }
  file_.open(path, std::ios::out | std::ios::trunc);
  out_ = file_.is_open() ? &file_ : nullptr;
  return out_ != nullptr;
}

void Trace::set_clock(std::function<double()> time, std::function<std::uint64_t()> frame) {
  time_ = std::move(time);
  frame_ = std::move(frame);
}

Trace::Json Trace::stamped(std::string_view event, Json fields) const {
  Json line = Json::object();
  // Milliseconds are enough and keep the lines short.
  const double t = time_ ? std::round(time_() * 1000.0) / 1000.0 : 0.0;
  line["t"] = t;
  line["frame"] = frame_ ? frame_() : 0;
  line["event"] = std::string(event);
  // Fields are copied after the stamp, so a field named t, frame or event replaces the stamped
  // value.
  if (fields.is_object()) {
    for (auto& [key, value] : fields.items()) line[key] = std::move(value);
  }
  return line;
}

void Trace::emit(std::string_view event, Json fields) {
  if (!enabled()) return;
  Json line = stamped(event, std::move(fields));
  // Held lines are stamped already and keep the time they were emitted, not the time they are
  // written.
  if (holding_) {
    held_.push_back(std::move(line));
    return;
  }
  write(std::move(line));
}

void Trace::begin_message() {
  if (!enabled()) return;
  holding_ = true;
  held_.clear();
}

void Trace::end_message(bool dropped) {
  if (!holding_) return;
  holding_ = false;
  std::vector<Json> bare;
  if (dropped) {
    for (const Json& line : held_) {
      Json b = line;
      // Clock and frame differ between messages, so equal messages would not compare equal with
      // them left in.
      b.erase("t");
      b.erase("frame");
      bare.push_back(std::move(b));
    }
    if (!bare.empty() && bare == last_dropped_) {
      if (repeats_++ == 0) repeats_since_ = Steady::now();
      held_.clear();
      return;
    }
  }
  // The pending count goes out before the new lines, which keeps it next to the message it refers
  // to.
  flush_repeats();
  for (Json& line : held_) write(std::move(line));
  held_.clear();
  // After a message that was not dropped this is empty, so the next dropped one is written in
  // full.
  last_dropped_ = std::move(bare);
}

void Trace::flush_repeats() {
  if (repeats_ == 0) return;
  const std::size_t n = repeats_;
  repeats_ = 0;
  write(stamped("repeated", {{"count", n}, {"of", "the dropped message before"}}));
}

void Trace::flush_repeats_due() {
  if (repeats_ > 0 && Steady::now() - repeats_since_ >= std::chrono::seconds(1)) flush_repeats();
}

void Trace::write(Json line) {
  if (out_ != nullptr) {
    *out_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out_->flush();
  }
  if (listener_) listener_(line);
  if (capture_) events_.push_back(std::move(line));
}

std::string Trace::hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace poromina::engine
