/*
 * Runs HTTP GETs on the browser's fetch() and passes each result to its HttpRequest. submit()
 * checks the URL and headers, files the request under a fresh id and starts the fetch; the script
 * gathers the body, copies it to the heap and calls poromina_fetch_done(), which leads to
 * HttpWorker::finished(). The id ties the sides together: porominaFetches holds it in the page,
 * owners() and running_ hold it in C++. Ending or cancelling a fetch removes it from all three, so
 * a late callback finds nothing to act on.
 */
#include "platform/http/FetchHttpWorker.h"

#include <emscripten/emscripten.h>

#include <cassert>
#include <cctype>
#include <cstdlib>

#include "platform/http/HttpRules.h"

// Starts one GET; the page calls _poromina_fetch_done(id, status, body,
// length, reason, error) when it ends, unless it was cancelled first.
// Headers come as "name\nvalue\n" pairs (checked: neither holds a newline).
EM_JS(void, poromina_fetch_start, (int id, const char* url, const char* headers, double timeout_ms,
                                   double max_bytes), {
  const fetches = Module.porominaFetches || (Module.porominaFetches = new Map());
  const controller = new AbortController();
  const state = { controller: controller, timedOut: false };
  fetches.set(id, state);
  const lines = UTF8ToString(headers).split("\n");
  const requestHeaders = new Headers();
  for (let i = 0; i + 1 < lines.length; i += 2) requestHeaders.append(lines[i], lines[i + 1]);
  const put = (text) => {
    const size = lengthBytesUTF8(text) + 1;
    const at = _malloc(size);
    stringToUTF8(text, at, size);
    return at;
  };
  const finish = (status, chunks, total, reason, error) => {
    if (fetches.get(id) !== state) return;  // cancelled: the game no longer waits
    fetches.delete(id);
    clearTimeout(state.timer);
    const body = _malloc(Math.max(total, 1));
    let at = body;
    for (const chunk of chunks) {
      // Chunks are laid end to end: with chunks of 3 and 5 bytes, the second lands at body + 3 and
      // total is 8.
      HEAPU8.set(chunk, at);
      at += chunk.length;
    }
    Module["_poromina_fetch_done"](id, status, body, total, put(reason), put(error));
  };
  const tooLarge = "response body larger than " + max_bytes + " bytes";
  state.timer = setTimeout(() => { state.timedOut = true; controller.abort(); }, timeout_ms);
  (async () => {
    let response;
    try {
      // fetch() resolves for a 404 as well; it rejects on a network failure or an abort, so the
      // catch below reports status 0.
      response = await fetch(UTF8ToString(url), { headers: requestHeaders, signal: controller.signal,
                                                  redirect: "follow", credentials: "omit", cache: "no-store" });
    } catch (e) {
      // timedOut is set before the timer aborts, which tells a timeout from other rejections.
      finish(0, [], 0, "", state.timedOut ? "timed out after " + timeout_ms + " ms" : String(e && e.message || e));
      return;
    }
    const chunks = [];
    let total = 0;
    try {
      // A missing header gives 0 and an unreadable one NaN; neither exceeds the limit, so the
      // count in the read loop has to enforce it too.
      const declared = Number(response.headers.get("content-length"));
      if (declared > max_bytes) {
        controller.abort();
        finish(response.status, [], 0, response.statusText, tooLarge);
        return;
      }
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          const next = await reader.read();
          if (next.done) break;
          total += next.value.length;
          // Checked before the chunk is kept. With a limit of 10, chunks of 6 and 4 bytes pass,
          // while 6 and 5 stop at 11.
          if (total > max_bytes) {
            controller.abort();
            finish(response.status, [], 0, response.statusText, tooLarge);
            return;
          }
          chunks.push(next.value);
        }
      }
    } catch (e) {
      // The answer had already begun, so its status is kept beside the error.
      finish(response.status, [], 0, response.statusText,
             state.timedOut ? "timed out after " + timeout_ms + " ms" : String(e && e.message || e));
      return;
    }
    finish(response.status, chunks, total, response.statusText, "");
  })();
});

// The entry goes before the abort: the abort makes the pending fetch or read reject, and finish()
// then returns early because the map no longer holds its state.
EM_JS(void, poromina_fetch_cancel, (int id), {
  const fetches = Module.porominaFetches;
  const state = fetches && fetches.get(id);
  if (!state) return;
  fetches.delete(id);
  clearTimeout(state.timer);
  state.controller.abort();
});

namespace poromina::platform {
namespace {

// The page's callback has only a number to go on: the worker that started
// each fetch, by its id.
std::unordered_map<int, HttpWorker*>& owners() {
  // Allocated once and never deleted, so a worker destroyed during static destruction can still
  // reach it.
  static auto* const map = new std::unordered_map<int, HttpWorker*>;
  return *map;
}

// Counts from 1 across all workers, because they share both owners() and the page's map.
int next_id() {
  static int id = 0;
  return ++id;
}

HttpOutcome failed(long status, std::string error) {
  HttpOutcome outcome;
  outcome.status = status;
  outcome.error = std::move(error);
  return outcome;
}

std::string lower(std::string text) {
  // tolower() is undefined for negative values other than EOF, hence the cast through unsigned
  // char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

HttpWorker::HttpWorker(HttpClientOptions options) : options_(std::move(options)) {}

// Each fetch is cancelled in the page and dropped from owners() before its request finishes. The
// cancelled flag keeps HttpRequest::finish() from reporting it as a failure.
HttpWorker::~HttpWorker() {
  for (auto& [id, request] : running_) {
    poromina_fetch_cancel(id);
    owners().erase(id);
    HttpOutcome outcome = failed(0, "cancelled");
    outcome.cancelled = true;
    request->finish(std::move(outcome));
  }
}

// A refused URL or header finishes the request before this returns, so the caller may get one that
// is already done.
void HttpWorker::submit(std::shared_ptr<HttpRequest> request, std::string url, HttpHeaders headers) {
  assert(request != nullptr);
  std::optional<std::string> problem = url_problem(url);
  if (!problem) problem = headers_problem(headers);
  if (problem) {
    request->finish(failed(0, std::move(*problem)));
    return;
  }
  // {"Accept", "text/plain"} becomes "Accept\ntext/plain\n". Splitting that leaves an empty third
  // piece, which the script's i + 1 < lines.length test skips.
  std::string lines;
  bool has_agent = false;
  for (const auto& [name, value] : headers) {
    lines.append(name).append("\n").append(value).append("\n");
    has_agent = has_agent || lower(name) == "user-agent";
  }
  // Browsers may not let a page set its User-Agent; they drop it quietly.
  if (!has_agent && !options_.user_agent.empty()) lines.append("User-Agent\n").append(options_.user_agent).append("\n");
  // Both maps are filled before the fetch starts, so that finished() can find the worker and the
  // request.
  const int id = next_id();
  owners()[id] = this;
  running_.emplace(id, std::move(request));
  // The script reads both strings before its first await, so they need to live only until this
  // call returns.
  poromina_fetch_start(id, url.c_str(), lines.c_str(), static_cast<double>(options_.timeout.count()),
                       static_cast<double>(options_.max_body_bytes));
}

// Takes the id out of both maps before finishing the request; the local shared_ptr keeps the
// request alive meanwhile.
void HttpWorker::finished(int id, long status, std::string body, std::string reason, std::string error) {
  const auto owner = owners().find(id);
  if (owner == owners().end()) return;
  HttpWorker& worker = *owner->second;
  owners().erase(owner);
  const auto found = worker.running_.find(id);
  assert(found != worker.running_.end());
  std::shared_ptr<HttpRequest> request = std::move(found->second);
  worker.running_.erase(found);
  // A transfer error wins over the status: a 200 whose body broke off still fails, and its body is
  // dropped.
  if (!error.empty()) {
    request->finish(failed(status, std::move(error)));
    return;
  }
  // A non-2xx answer keeps its body beside the error, so the text of a 404 page can still be read.
  HttpOutcome outcome;
  outcome.status = status;
  outcome.error = status_error(status, reason);
  outcome.body = std::move(body);
  request->finish(std::move(outcome));
}

}  // namespace poromina::platform

// Owns the three malloc'd buffers: copies them, then frees them before any request is finished.
// The body is copied by length since it may hold zero bytes; the two texts end at their
// terminator.
extern "C" EMSCRIPTEN_KEEPALIVE void poromina_fetch_done(int id, int status, char* body, int length, char* reason,
                                                         char* error) {
  std::string body_text(body, static_cast<std::size_t>(length));
  std::string reason_text(reason);
  std::string error_text(error);
  std::free(body);
  std::free(reason);
  std::free(error);
  poromina::platform::HttpWorker::finished(id, status, std::move(body_text), std::move(reason_text),
                                           std::move(error_text));
}
