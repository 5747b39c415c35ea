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

void Trace::emit(std::string_view event, Json fields) {
  if (!enabled()) return;
  Json line = Json::object();
  // Milliseconds are enough and keep the lines short.
  const double t = time_ ? std::round(time_() * 1000.0) / 1000.0 : 0.0;
  line["t"] = t;
  line["frame"] = frame_ ? frame_() : 0;
  line["event"] = std::string(event);
  if (fields.is_object()) {
    for (auto& [key, value] : fields.items()) line[key] = std::move(value);
  }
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
