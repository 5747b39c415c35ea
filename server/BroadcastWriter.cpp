/*
 * Runs an io_context on a thread of its own and sends each round to the connections in its roster.
 * Joining, leaving and writing are posted as handlers that this one thread runs in turn, so the
 * roster needs no lock.
 */
#include "server/BroadcastWriter.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cassert>

#include "server/Connection.h"

namespace poromina::server {
namespace {

// The weakest nice value on Linux, where it applies per thread, so only the writer yields.
constexpr int kWriterNiceness = 19;

}  // namespace

BroadcastWriter::BroadcastWriter(asio::any_io_executor game, std::string thread_name)
    : game_(std::move(game)), work_(asio::make_work_guard(io_)) {
  thread_ = std::thread([this, name = std::move(thread_name)] {
    // Named so that per-thread CPU can be read from /proc (15 characters at most).
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    // When cores are short the game thread's answers go first: a chat line
    // may take some milliseconds longer, an answer should not.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWriterNiceness);
    // The work guard keeps run() from returning while nothing is queued.
    io_.run();
  });
}

BroadcastWriter::~BroadcastWriter() { stop(); }

void BroadcastWriter::stop() {
  // Makes a second call do nothing, as when the destructor follows an explicit stop().
  if (!thread_.joinable()) return;
  work_.reset();
  io_.stop();
  thread_.join();
}

void BroadcastWriter::join(Connection* connection) {
  asio::post(io_, [this, connection] {
    assert(connection->roster_slot() == Connection::kNoSlot);
    connection->set_roster_slot(roster_.size());
    roster_.push_back(connection);
  });
}

void BroadcastWriter::leave(Connection* connection, std::function<void()> left) {
  asio::post(io_, [this, connection, left = std::move(left)]() mutable {
    remove(connection);
    // Posted after the removal, so no later round here uses the pointer once `left` runs.
    asio::post(game_, std::move(left));
  });
}

void BroadcastWriter::remove(Connection* connection) {
  const std::size_t slot = connection->roster_slot();
  if (slot == Connection::kNoSlot) return;
  assert(slot < roster_.size() && roster_[slot] == connection);
  // The last connection fills the gap, so removal takes constant time: A, B, C without A becomes
  // C, B. When the leaving one is itself last, it is given its own slot again, so kNoSlot must be
  // set at the end.
  roster_[slot] = roster_.back();
  roster_[slot]->set_roster_slot(slot);
  roster_.pop_back();
  connection->set_roster_slot(Connection::kNoSlot);
}

void BroadcastWriter::write(std::shared_ptr<const BroadcastRound> round, std::function<void()> done) {
  asio::post(io_, [this, round = std::move(round), done = std::move(done)]() mutable {
    for (Connection* connection : roster_) connection->write_broadcast(*round);
    asio::post(game_, std::move(done));
  });
}

}  // namespace poromina::server
