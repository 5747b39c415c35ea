#pragma once
#include <chrono>
#include <cstddef>
#include <string>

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
};

}  // namespace poromina::platform
