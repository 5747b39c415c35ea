#pragma once
// A server's TLS context from a PEM certificate chain and its private key.

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace poromina::server {

// TLS 1.2 and later; nullopt with a reason naming both files when they are
// missing, unreadable or not a matching PEM pair.
std::optional<asio::ssl::context> make_server_tls(const std::filesystem::path& certificate_file,
                                                  const std::filesystem::path& private_key_file, std::string* error);

}  // namespace poromina::server
