#pragma once
// The run's event trace: JSON Lines, one event a line, each with the
// real-time clock `t`, the frame number and the event name. Off unless a
// file or the in-memory capture is switched on, so it costs nothing in play.

#include <cstdint>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace poromina::engine {

class Trace {
 public:
  using Json = nlohmann::ordered_json;

  // Returns false when the file cannot be written. "-" is standard output.
  bool open_file(const std::string& path);
  void capture_in_memory(bool on) { capture_ = on; }
  // Called with every event as it is written (the play command's narration).
  void set_listener(std::function<void(const Json&)> listener) { listener_ = std::move(listener); }
  bool enabled() const { return out_ != nullptr || capture_ || listener_; }

  // `time` and `frame` come from the engine.
  void set_clock(std::function<double()> time, std::function<std::uint64_t()> frame);
  void emit(std::string_view event, Json fields);

  const std::vector<Json>& captured() const { return events_; }
  void clear_captured() { events_.clear(); }

  static std::string hex(std::span<const std::uint8_t> bytes);

 private:
  std::ofstream file_;
  std::ostream* out_ = nullptr;  // file_ or standard output
  bool capture_ = false;
  std::function<void(const Json&)> listener_;
  std::vector<Json> events_;
  std::function<double()> time_;
  std::function<std::uint64_t()> frame_;
};

}  // namespace poromina::engine
