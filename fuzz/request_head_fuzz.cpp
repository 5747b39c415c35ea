// Feeds arbitrary bytes as a request head to what judges one before any
// worker sees it: the status gate's check, the WebSocket listener's upgrade,
// and the page's path, encoding and validator rules. Besides the
// sanitizers' checks it traps when:
//   - a head that passes the gate is not a GET or HEAD,
//   - a refusal is not a whole 4xx answer,
//   - a path taken as plain holds a NUL, a control byte or a ".." segment,
//   - an encoding is chosen that the file does not have.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "server/RequestHead.h"
#include "server/WebFiles.h"
#include "server/WebSocketCodec.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "request_head_fuzz: %s\n", what);
  std::abort();
}

void check_gate(std::string_view head) {
  using poromina::server::HeadVerdict;
  const HeadVerdict verdict = poromina::server::check_request_head(head);
  if (verdict == HeadVerdict::Pass) {
    if (!head.starts_with("GET ") && !head.starts_with("HEAD ")) fail("passed a method other than GET or HEAD");
    return;
  }
  const std::string_view answer = poromina::server::refusal_for(verdict);
  if (!answer.starts_with("HTTP/1.1 4") || !answer.ends_with("\r\n\r\n")) fail("a refusal that is not a whole 4xx");
}

void check_path(std::string_view path) {
  if (!poromina::server::is_plain_request_path(path)) return;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) fail("a plain path with a control byte");
  }
  if (path.find("/../") != std::string_view::npos || path.ends_with("/..")) fail("a plain path with ..");
}

void check_encoding(std::string_view accept) {
  poromina::server::StoredFile file;
  file.identity = "x";
  file.gzip = accept.size() % 2 == 0 ? "g" : "";
  file.brotli = accept.size() % 3 == 0 ? "b" : "";
  file.etag = "\"0123\"";
  const auto encoding = poromina::server::choose_encoding(accept, file);
  if (poromina::server::bytes_for(file, encoding).empty()) fail("an encoding the file does not have");
  (void)poromina::server::etag_matches(accept, file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_gate(text);
  check_path(text);
  check_encoding(text);
  (void)poromina::server::has_content_hash(text);
  (void)poromina::server::content_type_for(text);
  poromina::server::WebSocketCodec codec(false);
  const auto up = codec.take_request(std::span(data, size));
  using V = poromina::server::WebSocketCodec::Upgrade::Verdict;
  if (up.verdict == V::Refused && up.answer.rfind("HTTP/1.1 4", 0) != 0) fail("an upgrade refusal that is not a 4xx");
  if (up.used > size) fail("the upgrade used more than it was given");
  return 0;
}
