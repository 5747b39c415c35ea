/*
 * Sorts a raw HTTP request head into one of four verdicts and supplies the fixed refusal text for
 * a verdict. The request line is judged first, then the header lines up to the first empty one,
 * and the first problem found decides. Nothing is copied or kept: the checks work on views into
 * the caller's text, and the refusals are string literals, so their views stay valid.
 */
#include "server/RequestHead.h"

#include <algorithm>
#include <cctype>

namespace poromina::server {
namespace {

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts are needed because tolower is undefined for negative char values.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool announces_body(std::string_view name, std::string_view value) {
  if (same_letters(name, "transfer-encoding")) return true;
  // The value is compared as text: "0" passes, while "5", "00" and an empty value count as a body.
  return same_letters(name, "content-length") && value != "0";
}

}  // namespace

HeadVerdict check_request_head(std::string_view head) {
  const auto line_end = head.find("\r\n");
  if (line_end == std::string_view::npos || line_end == 0) return HeadVerdict::Malformed;
  const std::string_view request_line = head.substr(0, line_end);
  const std::string_view method = request_line.substr(0, request_line.find(' '));
  // Without a space, substr takes the whole line as the method, so equality means that no target
  // follows, as in a bare "GET".
  if (method == request_line) return HeadVerdict::Malformed;
  if (method != "GET" && method != "HEAD") return HeadVerdict::NotAllowed;
  for (std::size_t at = line_end + 2; at < head.size();) {
    const auto end = head.find("\r\n", at);
    // A last line without its line break is still checked before the loop ends.
    const std::string_view line = head.substr(at, end == std::string_view::npos ? head.npos : end - at);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && announces_body(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)))) {
      return HeadVerdict::HasBody;
    }
    if (end == std::string_view::npos) break;
    at = end + 2;
  }
  return HeadVerdict::Pass;
}

std::string_view refusal_for(HeadVerdict verdict) {
  switch (verdict) {
    case HeadVerdict::NotAllowed:
      return "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case HeadVerdict::HasBody:
      return "HTTP/1.1 413 Content Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case HeadVerdict::Malformed:
    case HeadVerdict::Pass: break;
  }
  return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace poromina::server
