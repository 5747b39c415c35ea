#pragma once
// What a connection tells its library, always from the network thread. The
// library decides, per slot, which of these still reach the client.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "linkwell/wire/Frame.h"

namespace linkwell {

struct ConnectionTag {
  std::int32_t slot = 0;
  std::uint64_t id = 0;  // unique per library, never reused
};

class ConnectionEvents {
 public:
  // The TCP connection stands. The library queues the HELLO (queue_hello)
  // before it returns true; false when the slot no longer wants this
  // connection (it was stopped meanwhile).
  virtual bool on_tcp_up(const ConnectionTag& tag) = 0;
  virtual void on_welcome(const ConnectionTag& tag, wire::WelcomeResult result) = 0;
  // False when the client has enough unread messages: the connection then
  // reads no more from its socket until resume_reading().
  virtual bool on_message(const ConnectionTag& tag, std::vector<std::uint8_t>&& message) = 0;
  virtual void on_silence(const ConnectionTag& tag) = 0;
  virtual void on_rtt_sample(const ConnectionTag& tag, std::chrono::microseconds sample) = 0;
  // The server said BYE with this reason (before on_closed).
  virtual void on_server_bye(const ConnectionTag& tag, std::uint8_t reason) = 0;
  // The socket is closed. `code` is the failure the connection ran into by
  // itself (CANNOT_CONNECT, D_CONNECTED); nullopt when it was asked to close
  // or had nothing left to report.
  virtual void on_closed(const ConnectionTag& tag, std::optional<std::int32_t> code) = 0;

 protected:
  ~ConnectionEvents() = default;
};

}  // namespace linkwell
