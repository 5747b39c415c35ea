#pragma once
// What the status file says: maintenance, then the game host and port. Read
// by the HTTP threads, changed by the game thread on a reload.

#include <cstdint>
#include <mutex>
#include <string>

namespace poromina::server {

class StatusBoard {
 public:
  StatusBoard(bool maintenance, std::string host, std::uint16_t port);

  void set_maintenance(bool on);
  bool maintenance() const;
  void set_address(std::string host, std::uint16_t port);
  // Three lines, each ended by a line feed.
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  bool maintenance_ = false;
  std::string host_;
  std::uint16_t port_ = 0;
};

}  // namespace poromina::server
