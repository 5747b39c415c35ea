/*
 * Judges an HTTP request by the text of its head alone and supplies the ready-made refusal when it
 * may not go on. The request line is settled first; then the header lines are walked up to the
 * blank one, note_line adding each to a HeadLines tally, and the verdict is drawn from the tally
 * at the end. The functions keep no state and work on views into the caller's text.
 */
#include "server/RequestHead.h"

#include <algorithm>
#include <cctype>

namespace poromina::server {
namespace {

bool same_letters(std::string_view a, std::string_view b) {
  // The casts keep bytes above 127 from reaching tolower as negative values, which would be
  // undefined behaviour.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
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
  // A length not written exactly as "0" counts as a body, so "00" and an empty value do too.
  return same_letters(name, "content-length") && value != "0";
}

// What the header lines say, as far as the gate cares.
struct HeadLines {
  bool body = false;
  int hosts = 0;
  int ranges = 0;  // ranges asked for, over every Range line
};

void note_line(std::string_view name, std::string_view value, HeadLines& lines) {
  if (announces_body(name, value)) lines.body = true;
  if (same_letters(name, "host")) ++lines.hosts;
  // Commas separate ranges: "bytes=0-1,5-9" adds 2, and two Range lines of one range each also
  // come to 2.
  if (same_letters(name, "range")) lines.ranges += 1 + static_cast<int>(std::count(value.begin(), value.end(), ','));
}

}  // namespace

HeadVerdict check_request_head(std::string_view head) {
  const auto line_end = head.find("\r\n");
  if (line_end == std::string_view::npos || line_end == 0) return HeadVerdict::Malformed;
  const std::string_view request_line = head.substr(0, line_end);
  const std::string_view method = request_line.substr(0, request_line.find(' '));
  // Without a space, find gives npos and the method is the whole line, so a bare "GET" is
  // malformed.
  if (method == request_line) return HeadVerdict::Malformed;
  if (method != "GET" && method != "HEAD") return HeadVerdict::NotAllowed;
  HeadLines lines;
  for (std::size_t at = line_end + 2; at < head.size();) {
    const auto end = head.find("\r\n", at);
    const std::string_view line = head.substr(at, end == std::string_view::npos ? head.npos : end - at);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) note_line(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)), lines);
    if (end == std::string_view::npos) break;
    at = end + 2;
  }
  // The order decides between faults: a request with a body and no Host is answered as HasBody.
  if (lines.body) return HeadVerdict::HasBody;
  if (lines.hosts != 1) return HeadVerdict::Malformed;
  if (lines.ranges > 1) return HeadVerdict::ManyRanges;
  return HeadVerdict::Pass;
}

std::string_view refusal_for(HeadVerdict verdict) {
  switch (verdict) {
    case HeadVerdict::NotAllowed:
      return "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case HeadVerdict::HasBody:
      return "HTTP/1.1 413 Content Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case HeadVerdict::ManyRanges:
      return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case HeadVerdict::Malformed:
    case HeadVerdict::Pass: break;
  }
  return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace poromina::server
