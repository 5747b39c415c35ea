/*
 * Repeats resolve, open, bind and listen with a throwaway acceptor and turns the first error into
 * text. The acceptor is local, so a port it does manage to bind is released on return.
 */
#include "server/ListenProbe.h"

#include <asio.hpp>

namespace poromina::server {

std::string why_cannot_listen(const Endpoint& where) {
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  asio::error_code ec;
  const auto results = resolver.resolve(where.host, std::to_string(where.port), asio::ip::tcp::resolver::passive, ec);
  if (ec || results.empty()) return "cannot find host " + where.host + (ec ? ": " + ec.message() : std::string());
  asio::ip::tcp::acceptor acceptor(io);
  const asio::ip::tcp::endpoint endpoint = results.begin()->endpoint();
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only while ec is clear, so the error read at the end belongs to the first step
  // that failed.
  if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec == asio::error::address_in_use) return "address already in use (is another server running?)";
  return ec ? ec.message() : std::string("unknown reason");
}

}  // namespace poromina::server
