/*
 * Runs a client's transfers on one thread with curl's multi interface. submit() queues a request
 * under mutex_ and wakes the thread; run() then loops over taking the queue, starting transfers,
 * driving curl, finishing what completed and sleeping in poll. Once started, running_ and the
 * transfers belong to that thread alone. The destructor raises stopping_, wakes and joins the
 * thread, and run() cancels what is left on its way out.
 */
#include "platform/http/HttpWorker.h"

#include <cassert>
#include <system_error>
#include <utility>

namespace poromina::platform {
namespace {

// Upper bound of one wait; curl wakes earlier for its own timers and on submit.
constexpr int kPollMilliseconds = 1000;

HttpOutcome failed(std::string error) {
  HttpOutcome outcome;
  outcome.error = std::move(error);
  return outcome;
}

HttpOutcome cancelled() {
  HttpOutcome outcome = failed("cancelled");
  outcome.cancelled = true;
  return outcome;
}

}  // namespace

HttpWorker::HttpWorker(HttpClientOptions options) : options_(std::move(options)) {}

// The lock is released before join(), since the thread needs it in take_queue() to see stopping_.
// The multi handle goes only after the join, when cancel_all() has detached every transfer, and
// before libcurl's global cleanup.
HttpWorker::~HttpWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (thread_.joinable()) {
    curl_multi_wakeup(multi_);
    thread_.join();
  }
  // Only reachable if the thread never started; then nothing can be queued.
  assert(queue_.empty());
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
  if (curl_initialised_) curl_global_cleanup();
}

void HttpWorker::submit(std::shared_ptr<HttpRequest> request, std::string url, HttpHeaders headers) {
  assert(request != nullptr);
  std::string error;
  {
    std::lock_guard lock(mutex_);
    // The request is moved only on success, so the failure branch below can still finish it,
    // outside the lock.
    if (start_locked(&error)) {
      queue_.push_back(Queued{std::move(request), std::move(url), std::move(headers)});
    }
  }
  if (error.empty()) {
    curl_multi_wakeup(multi_);
  } else {
    request->finish(failed(std::move(error)));
  }
}

// Needs mutex_ held, so two submits cannot both start the thread. Steps that succeeded are kept,
// and a later submit resumes at the one that failed.
bool HttpWorker::start_locked(std::string* error) {
  if (thread_.joinable()) return true;
  // Reference-counted by libcurl, so several clients may each hold one.
  if (!curl_initialised_) curl_initialised_ = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!curl_initialised_) {
    *error = "cannot initialise libcurl";
    return false;
  }
  if (multi_ == nullptr) multi_ = curl_multi_init();
  if (multi_ == nullptr) {
    *error = "cannot create a curl multi handle";
    return false;
  }
  try {
    // submit() still holds mutex_ here, so the new thread's first take_queue() waits until the
    // request is queued.
    thread_ = std::thread(&HttpWorker::run, this);
  } catch (const std::system_error& e) {
    *error = std::string("cannot start the HTTP thread: ") + e.what();
    return false;
  }
  return true;
}

void HttpWorker::run() {
  std::vector<Queued> taken;
  while (take_queue(&taken)) {
    for (Queued& queued : taken) start_transfer(std::move(queued));
    // take_queue() swaps the vectors; without this, started entries would go back into queue_ and
    // run again.
    taken.clear();
    int still_running = 0;
    curl_multi_perform(multi_, &still_running);
    finish_completed();
    // A wakeup sent while the thread is not polling makes this call return at once, so a submit
    // during the steps above is not left waiting.
    curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
  }
  cancel_all(std::move(taken));
}

// False once the client is going away; `taken` then holds what never started.
bool HttpWorker::take_queue(std::vector<Queued>* taken) {
  std::lock_guard lock(mutex_);
  // Swapped even when stopping, so that requests never started reach cancel_all().
  taken->swap(queue_);
  return !stopping_;
}

void HttpWorker::start_transfer(Queued queued) {
  auto transfer = std::make_unique<CurlTransfer>(options_);
  std::string error;
  if (!transfer->prepare(queued.url, queued.headers, &error)) {
    queued.request->finish(failed(std::move(error)));
    return;
  }
  if (curl_multi_add_handle(multi_, transfer->handle()) != CURLM_OK) {
    queued.request->finish(failed("cannot start the transfer"));
    return;
  }
  // Read first, because the emplace below moves transfer away.
  CURL* handle = transfer->handle();
  running_.emplace(handle, Running{std::move(transfer), std::move(queued.request)});
}

void HttpWorker::finish_completed() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    const auto found = running_.find(message->easy_handle);
    assert(found != running_.end());
    // Read the result before removing the handle: the message dies with it.
    const CURLcode result = message->data.result;
    // Moved out of the map so that the transfer outlives its entry: it must be detached from
    // multi_ and give its outcome before it is destroyed.
    Running done = std::move(found->second);
    running_.erase(found);
    curl_multi_remove_handle(multi_, done.transfer->handle());
    done.request->finish(done.transfer->outcome(result));
  }
}

// Transfers are detached from multi_ before clear() destroys them.
void HttpWorker::cancel_all(std::vector<Queued> queued) {
  for (auto& [handle, running] : running_) {
    curl_multi_remove_handle(multi_, handle);
    running.request->finish(cancelled());
  }
  running_.clear();
  for (Queued& never_started : queued) never_started.request->finish(cancelled());
}

}  // namespace poromina::platform
