#pragma once
// What a world store tells about its own work (for the metrics): how long a
// save took and whether it held, and each round trip to Redis. Called from
// the store's threads.

#include <chrono>
#include <string_view>

namespace poromina::server {

class StoreObserver {
 public:
  virtual ~StoreObserver() = default;
  // `store` names the store: "sqlite" or "redis".
  virtual void saved(std::string_view store, std::chrono::nanoseconds took, bool ok) = 0;
  virtual void round_trip(bool ok) = 0;
};

}  // namespace poromina::server
