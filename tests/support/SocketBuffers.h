#pragma once
// What the kernel lets a socket hold, for tests that must send more than that
// so a peer that does not read falls behind whatever the machine.

#include <cstddef>
#include <fstream>

namespace poromina::testing {

// How far the kernel lets a TCP send buffer grow (the last of tcp_wmem).
inline std::size_t largest_send_buffer() {
  std::ifstream in("/proc/sys/net/ipv4/tcp_wmem");
  std::size_t low = 0, start = 0, most = 0;
  return in >> low >> start >> most ? most : std::size_t{4} << 20;
}

}  // namespace poromina::testing
