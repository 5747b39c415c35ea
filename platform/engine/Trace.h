#pragma once
// The run's event trace: JSON Lines, one event a line, each with the
// real-time clock `t`, the frame number and the event name. Off unless a
// file or the in-memory capture is switched on, so it costs nothing in play.

#include <chrono>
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

  // The events of one received message are held from begin_message() to
  // end_message(). A message dropped with the very events of the dropped
  // message before it is not written again: the run is counted, and written
  // as one "repeated" event (the count of messages) when it ends or every
  // second, so a peer sending one bad message over and over fills no disk.
  void begin_message();
  void end_message(bool dropped);
  void flush_repeats();      // writes the count held, if any
  void flush_repeats_due();  // the same, once the run has been counted a second

  const std::vector<Json>& captured() const { return events_; }
  void clear_captured() { events_.clear(); }

  static std::string hex(std::span<const std::uint8_t> bytes);

 private:
  using Steady = std::chrono::steady_clock;
  Json stamped(std::string_view event, Json fields) const;
  void write(Json line);
  std::ofstream file_;
  std::ostream* out_ = nullptr;  // file_ or standard output
  bool capture_ = false;
  std::function<void(const Json&)> listener_;
  std::vector<Json> events_;
  std::function<double()> time_;
  std::function<std::uint64_t()> frame_;

  bool holding_ = false;
  std::vector<Json> held_;           // this message's events, as they will be written
  std::vector<Json> last_dropped_;   // the last dropped message's, without t and frame
  std::size_t repeats_ = 0;          // of last_dropped_, not written yet
  Steady::time_point repeats_since_{};
};

}  // namespace poromina::engine
