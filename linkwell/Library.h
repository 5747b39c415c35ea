#pragma once
// One instance of the link: its slots, the mutex that guards them and the
// network thread that runs every connection. The C interface forwards here.

#include <array>
#include "linkwell/AsioHeaders.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "linkwell/ConnectionEvents.h"
#include "linkwell/LinkwellTuning.h"
#include "linkwell/Slot.h"
#include "serverlink/native_link/linkwell.h"

namespace linkwell {

class Library final : private ConnectionEvents {
 public:
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool init(std::int32_t slot, const char* guid, const char* name, std::int32_t version);
  void close(std::int32_t slot);
  void set_name(std::int32_t slot, const char* name);
  bool start(std::int32_t slot, const char* host, const char* port);
  void stop(std::int32_t slot);
  bool resume(std::int32_t slot, const char* host, const char* port);
  void pause(std::int32_t slot);
  std::int32_t recv(std::int32_t slot, std::uint8_t* buffer, std::int32_t capacity);
  std::int32_t info(std::int32_t slot);
  std::int32_t send(std::int32_t slot, const std::uint8_t* buffer, std::int32_t length);
  bool forced_heartbeat(std::int32_t slot);
  std::int64_t rtt_ms(std::int32_t slot);

  void set_timeouts(const Timeouts& timeouts);
  std::uint64_t dropped_messages(std::int32_t slot);
  int server_bye(std::int32_t slot);

 private:
  class Locked;
  // Called with the lock held, last thing before it is released.
  void publish_nothing_to_read();

  Slot* find(std::int32_t slot);          // null when out of range
  Slot* find_initialised(std::int32_t slot);
  bool start_locked(std::int32_t index, Slot& slot, const char* host, const char* port);
  // Ends the slot's link; true when one was up or on its way.
  bool stop_locked(Slot& slot, bool owe_d_connected);
  Slot* live(const ConnectionTag& tag);   // the slot, if `tag` is its live connection

  bool on_tcp_up(const ConnectionTag& tag) override;
  void on_welcome(const ConnectionTag& tag, wire::WelcomeResult result) override;
  bool on_message(const ConnectionTag& tag, std::vector<std::uint8_t>&& message) override;
  void resume_if_room(Slot& slot);
  void on_silence(const ConnectionTag& tag) override;
  void on_rtt_sample(const ConnectionTag& tag, std::chrono::microseconds sample) override;
  void on_server_bye(const ConnectionTag& tag, std::uint8_t reason) override;
  void on_closed(const ConnectionTag& tag, std::optional<std::int32_t> code) override;

  // Declared before the slots: connections hold sockets of this context, and
  // the slots' references to them must go first.
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
  std::mutex mutex_;
  std::array<Slot, LINKWELL_SLOT_COUNT> slots_;
  // Per slot: a link is up or on its way and no message waits, so recv
  // answers 0 without the lock. A caller that polls recv in a tight loop
  // would otherwise keep the network thread from handing over what arrives.
  std::array<std::atomic<bool>, LINKWELL_SLOT_COUNT> nothing_to_read_{};
  Timeouts timeouts_;
  std::uint64_t next_connection_id_ = 1;
  std::thread network_thread_;
};

// The instance behind the C interface. A C API has nowhere else to keep it.
Library& process_library();

}  // namespace linkwell
