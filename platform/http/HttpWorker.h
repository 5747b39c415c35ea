#pragma once
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/http/CurlTransfer.h"
#include "platform/http/HttpClientOptions.h"
#include "platform/http/HttpRequest.h"

namespace poromina::platform {

// The one thread that runs every transfer of a client through curl's multi
// interface. Started by the first submit; the destructor stops it and
// completes whatever is still pending as "cancelled".
class HttpWorker {
 public:
  explicit HttpWorker(HttpClientOptions options);
  ~HttpWorker();
  HttpWorker(const HttpWorker&) = delete;
  HttpWorker& operator=(const HttpWorker&) = delete;

  // May be called from any thread; never blocks on network work.
  void submit(std::shared_ptr<HttpRequest> request, std::string url, HttpHeaders headers);

 private:
  struct Queued {
    std::shared_ptr<HttpRequest> request;
    std::string url;
    HttpHeaders headers;
  };
  struct Running {
    std::unique_ptr<CurlTransfer> transfer;
    std::shared_ptr<HttpRequest> request;
  };

  bool start_locked(std::string* error);
  void run();
  bool take_queue(std::vector<Queued>* taken);
  void start_transfer(Queued queued);
  void finish_completed();
  void cancel_all(std::vector<Queued> queued);

  const HttpClientOptions options_;

  std::mutex mutex_;
  std::vector<Queued> queue_{};  // guarded by mutex_
  bool stopping_{false};         // guarded by mutex_
  bool curl_initialised_{false};
  CURLM* multi_{nullptr};  // exists while the thread does; wakeup is thread-safe
  std::thread thread_{};

  std::unordered_map<CURL*, Running> running_{};  // worker thread only
};

}  // namespace poromina::platform
