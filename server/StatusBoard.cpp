/*
 * Guards the status values with one mutex, so a reader gets host and port from the same update.
 */
#include "server/StatusBoard.h"

namespace poromina::server {

StatusBoard::StatusBoard(bool maintenance, std::string host, std::uint16_t port)
    : maintenance_(maintenance), host_(std::move(host)), port_(port) {}

void StatusBoard::set_maintenance(bool on) {
  const std::lock_guard lock(mutex_);
  maintenance_ = on;
}

bool StatusBoard::maintenance() const {
  const std::lock_guard lock(mutex_);
  return maintenance_;
}

void StatusBoard::set_address(std::string host, std::uint16_t port) {
  const std::lock_guard lock(mutex_);
  host_ = std::move(host);
  port_ = port;
}

std::string StatusBoard::text() const {
  const std::lock_guard lock(mutex_);
  return std::string(maintenance_ ? "1" : "0") + "\n" + host_ + "\n" + std::to_string(port_) + "\n";
}

}  // namespace poromina::server
