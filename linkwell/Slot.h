#pragma once
// What the caller's side knows about one slot. Guarded by the library's mutex.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "linkwell/Inbox.h"
#include "linkwell/InfoQueue.h"
#include "linkwell/SmoothedRtt.h"

namespace linkwell {

class Connection;

enum class LinkState { Idle, Connecting, AwaitingWelcome, Authenticated };

struct Identity {
  std::string guid;
  std::string nickname;
  std::int32_t version = 0;
};

struct Slot {
  bool initialised = false;
  Identity identity;
  LinkState state = LinkState::Idle;
  // The latest connection, kept even once closed or forgotten so the next one
  // can wait for its socket to close.
  std::shared_ptr<Connection> connection;
  std::uint64_t live_id = 0;      // connection whose events reach the client; 0 when Idle
  std::uint64_t owes_d_connected = 0;  // stopped connection whose close ends in D_CONNECTED
  bool resume_wanted = false;     // paused while a link was up or on its way
  bool name_after_welcome = false;  // renamed after the HELLO went out
  InfoQueue info;
  Inbox inbox;
  // Messages taken in since the client last polled its codes: with the inbox
  // size, this bounds what one frame of the client can have to drain.
  std::size_t arrived_since_poll = 0;
  bool reading_paused = false;
  SmoothedRtt rtt;
  int server_bye = -1;  // the reason of the BYE that ended the last connection
};

}  // namespace linkwell
