#pragma once
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/LogSink.h"

namespace poromina::platform {

// Limits and trust for every request of one HttpClient.
struct HttpClientOptions {
  // Extra PEM bundle of trusted CAs; empty means the system store only.
  std::string ca_file;
  // Whole transfer: connect, TLS, redirects and body together.
  std::chrono::milliseconds timeout{std::chrono::seconds{10}};
  // A longer body is an error; the transfer stops as soon as it passes this.
  std::size_t max_body_bytes{1024 * 1024};
  std::string user_agent{"Poromina/0.1"};
  // Told of every request that fails (not of one cancelled), one line with
  // the URL and the reason, from the HTTP thread. Empty: told nothing.
  LogSink failure_report{};
};

}  // namespace poromina::platform
