/*
 * Carries one outcome from the worker to whoever polls: finish() stores it and then sets done_,
 * and the accessors read it through finished_outcome(), which asserts that done_ is set.
 */
#include "platform/http/HttpRequest.h"

#include <cassert>

namespace poromina::platform {

std::shared_ptr<HttpRequest> HttpRequest::create() {
  // The constructor is private so that only the client hands out requests.
  return std::shared_ptr<HttpRequest>(new HttpRequest());
}

// Pairs with the release store in finish(): a thread that sees true also sees the whole outcome_.
bool HttpRequest::is_done() const { return done_.load(std::memory_order_acquire); }

bool HttpRequest::ok() const { return finished_outcome().error.empty(); }

const std::string& HttpRequest::error() const { return finished_outcome().error; }

const std::string& HttpRequest::body() const { return finished_outcome().body; }

long HttpRequest::status() const { return finished_outcome().status; }

void HttpRequest::finish(HttpOutcome outcome) {
  assert(!done_.load(std::memory_order_relaxed) && "a request finishes once");
  // Reported before done_ is set, on the finishing thread, so a poller sees the failure only after
  // the sink was told.
  if (report_failure_ && !outcome.error.empty() && !outcome.cancelled) report_failure_(outcome.error);
  outcome_ = std::move(outcome);
  done_.store(true, std::memory_order_release);
}

const HttpOutcome& HttpRequest::finished_outcome() const {
  assert(is_done() && "the outcome is written by the worker until is_done()");
  return outcome_;
}

}  // namespace poromina::platform
