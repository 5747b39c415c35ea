#pragma once
// Reading a SQLite `-wal` journal left behind by a crash before SQLite does.
// SQLite replays frames up to the first one whose checksum or salt does not
// match and silently drops the rest, committed saves included: one damaged
// byte there would start the world without everything saved after it. This
// walks the frames as the documented WAL format lays them out and says
// whether any committed frame would be dropped.

#include <cstdint>
#include <filesystem>
#include <string>

namespace poromina::server {

struct WalSummary {
  std::uint64_t frames = 0;          // frames of the journal's current run
  std::uint64_t committed_saves = 0;  // commit frames among them that check
};

// true when every committed frame checks (no journal, an empty one and an
// unfinished last transaction are fine); false with the reason otherwise.
bool check_wal(const std::filesystem::path& wal_file, WalSummary& summary, std::string* problem);

}  // namespace poromina::server
