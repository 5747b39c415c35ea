#include "server/SharedView.h"

namespace poromina::server {

const LiveServer* least_loaded(const std::vector<LiveServer>& servers) {
  const LiveServer* best = nullptr;
  for (const LiveServer& s : servers) {
    // Ties go to the lower address, so every server names the same one.
    if (!best || s.online < best->online || (s.online == best->online && s.address < best->address)) best = &s;
  }
  return best;
}

}  // namespace poromina::server
