#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/AsyncOperation.h"

namespace poromina::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What a finished request came to.
struct HttpOutcome {
  long status{0};     // 0 when no response arrived
  std::string body;   // bytes as received; empty on a transport error
  std::string error;  // empty on success (a 2xx answer within the limits)
  bool cancelled{false};  // the client went before the transfer ended
};

// One GET in flight. The worker fills in the outcome and then publishes
// is_done(); the main thread polls it once a frame and reads the outcome after.
class HttpRequest final : public engine::AsyncOperation {
 public:
  bool is_done() const override;

  // Valid only once is_done() is true.
  bool ok() const;
  const std::string& error() const;
  const std::string& body() const;
  long status() const;

 private:
  friend class HttpWorker;
  friend class HttpClient;

  HttpRequest() = default;
  static std::shared_ptr<HttpRequest> create();
  // Called exactly once, by the thread that ran the transfer.
  void finish(HttpOutcome outcome);
  const HttpOutcome& finished_outcome() const;

  // Set by the client before the request is submitted.
  std::function<void(const std::string& error)> report_failure_{};
  HttpOutcome outcome_{};
  std::atomic<bool> done_{false};
};

}  // namespace poromina::platform
