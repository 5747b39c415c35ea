#pragma once
// A chat line goes to every player online, one socket write each. Sent to
// all at once, those writes would all be queued on the game loop ahead of
// every answer waiting behind them (about a tenth of a second at 20,000
// players); sent a slice per turn of the loop, answers slip in between the
// slices. One queue for all lines, so every player still gets them in the
// order they were sent. Each waiting line holds a list of the players, so
// past `max_waiting` lines (a flood) the queue is delivered at once, in
// order, and the players' own back-pressure takes over.

#include <asio.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace poromina::server {

template <typename Target>
class PacedBroadcast {
 public:
  using Deliver = std::function<void(Target&, std::span<const std::uint8_t>)>;

  PacedBroadcast(asio::any_io_executor executor, std::size_t slice, std::size_t max_waiting, Deliver deliver)
      : executor_(std::move(executor)),
        queue_(std::make_shared<Queue>()),
        slice_(slice == 0 ? 1 : slice),
        max_waiting_(max_waiting) {
    queue_->deliver = std::move(deliver);
  }

  void send(std::vector<std::weak_ptr<Target>> targets, std::span<const std::uint8_t> message) {
    queue_->jobs.push_back(Job{std::move(targets), std::vector<std::uint8_t>(message.begin(), message.end()), 0});
    if (queue_->jobs.size() > max_waiting_) {
      const auto keep = queue_;  // a delivery may end this object's owner's interest, not the queue
      while (!keep->jobs.empty()) run_slice(*keep, static_cast<std::size_t>(-1));
      return;
    }
    if (queue_->scheduled) return;
    queue_->scheduled = true;
    schedule(executor_, queue_, slice_);
  }
  // Lines not yet handed to every target.
  std::size_t waiting() const { return queue_->jobs.size(); }

 private:
  struct Job {
    std::vector<std::weak_ptr<Target>> targets;
    std::vector<std::uint8_t> message;
    std::size_t next = 0;
  };
  struct Queue {
    Deliver deliver;
    std::deque<Job> jobs;
    bool scheduled = false;
  };

  // Holds the queue, not this object, so a turn that runs late is harmless.
  static void schedule(const asio::any_io_executor& executor, std::shared_ptr<Queue> queue, std::size_t slice) {
    asio::post(executor, [executor, queue = std::move(queue), slice]() mutable {
      if (!queue->jobs.empty()) run_slice(*queue, slice);
      if (queue->jobs.empty()) {
        queue->scheduled = false;
      } else {
        schedule(executor, std::move(queue), slice);
      }
    });
  }

  static void run_slice(Queue& queue, std::size_t slice) {
    Job& job = queue.jobs.front();
    const std::size_t end = job.targets.size() - job.next <= slice ? job.targets.size() : job.next + slice;
    // A send may close a target, which may start another broadcast: the
    // job is only read through the queue, which keeps it in place.
    for (; job.next < end; ++job.next) {
      if (auto target = job.targets[job.next].lock()) queue.deliver(*target, job.message);
    }
    if (job.next >= job.targets.size()) queue.jobs.pop_front();
  }

  asio::any_io_executor executor_;
  std::shared_ptr<Queue> queue_;
  std::size_t slice_;
  std::size_t max_waiting_;
};

}  // namespace poromina::server
