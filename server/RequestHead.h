#pragma once
// What the status gate needs to know of a request head before any worker
// sees it: the status file is one small text, so only GET and HEAD without a
// body are passed on; anything else is answered at the gate at once, and no
// worker ever waits for a body. A request names its host once, and asks for
// at most one range: the page's files are small, and an answer of many
// ranges would be built whole in memory.

#include <string_view>

namespace poromina::server {

enum class HeadVerdict {
  Pass,        // GET or HEAD, no body
  NotAllowed,  // another method
  HasBody,     // a Content-Length above 0 or a Transfer-Encoding
  Malformed,   // no request line, no Host or more than one
  ManyRanges,  // more than one range asked for
};

// `head` is everything up to and including the blank line.
HeadVerdict check_request_head(std::string_view head);

// The whole answer the gate writes for a verdict other than Pass.
std::string_view refusal_for(HeadVerdict verdict);

}  // namespace poromina::server
