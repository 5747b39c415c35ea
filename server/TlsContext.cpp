/*
 * Builds the server context in steps that share one error code. Once a step fails, the later ones
 * are skipped and a single message covers whatever went wrong. The caller gets a fully loaded
 * context by value, or nothing.
 */
#include "server/TlsContext.h"

namespace poromina::server {

std::optional<asio::ssl::context> make_server_tls(const std::filesystem::path& certificate_file,
                                                  const std::filesystem::path& private_key_file, std::string* error) {
  asio::ssl::context context(asio::ssl::context::tls_server);
  asio::error_code ec;
  context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                          asio::ssl::context::no_tlsv1_1,
                      ec);
  if (!ec) context.use_certificate_chain_file(certificate_file.string(), ec);
  if (!ec) context.use_private_key_file(private_key_file.string(), asio::ssl::context::pem, ec);
  // OpenSSL answers through its return value here, so a mismatch is turned into an error code to
  // take the same failure path as the steps above.
  if (!ec && SSL_CTX_check_private_key(context.native_handle()) != 1) ec = asio::error::invalid_argument;
  if (ec) {
    if (error) {
      *error = "cannot use certificate " + certificate_file.string() + " with key " + private_key_file.string() +
               " (missing, unreadable or not a matching PEM pair)";
    }
    return std::nullopt;
  }
  return context;
}

}  // namespace poromina::server
