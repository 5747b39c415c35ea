/*
 * Plays one short session over a blocking loopback socket: a hello, a check of the answer, then a
 * data frame and a goodbye in one write. On success it returns after the connection has ended, so
 * sessions started from one loop follow each other.
 */
#include "tests/drills/WirePlayer.h"

#include <asio.hpp>

#include <array>
#include <vector>

#include "linkwell/wire/Frame.h"

namespace poromina::drills {

namespace wire = linkwell::wire;

bool log_in_and_report(std::uint16_t port, const std::string& guid, const std::string& name, int kills) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code ec;
  socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return false;
  std::vector<std::uint8_t> out;
  wire::append_frame(out, wire::Kind::Hello, wire::encode_hello(wire::Hello{11, guid, name}));
  asio::write(socket, asio::buffer(out), ec);
  std::array<std::uint8_t, 64> in{};
  const std::size_t n = ec ? 0 : socket.read_some(asio::buffer(in), ec);
  if (ec || n < 4 || in[2] != static_cast<std::uint8_t>(wire::Kind::Welcome) || in[3] != 0) return false;
  out.clear();
  // The count goes in as two bytes, low byte first: 300 kills become 0x2c, 0x01, and a count above
  // 65535 loses its upper bits.
  const std::vector<std::uint8_t> report{0x68, 0x00, static_cast<std::uint8_t>(kills), static_cast<std::uint8_t>(kills >> 8),
                                         0x0d, 0x00, 0x01, 0x00};
  wire::append_frame(out, wire::Kind::Data, report);
  wire::append_frame(out, wire::Kind::Bye, std::vector<std::uint8_t>{0});
  asio::write(socket, asio::buffer(out), ec);
  while (!ec) socket.read_some(asio::buffer(in), ec);  // until the server closes
  return true;
}

}  // namespace poromina::drills
