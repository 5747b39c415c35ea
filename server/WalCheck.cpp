#include "server/WalCheck.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace poromina::server {
namespace {

constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;
constexpr std::uint32_t kMagicLittle = 0x377f0682;  // checksum words read little-endian
constexpr std::uint32_t kMagicBig = 0x377f0683;
constexpr std::uint32_t kFormatVersion = 3007000;

std::uint32_t big_endian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t little_endian(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// The journal's running checksum: pairs of 32-bit words folded into two sums.
struct Checksum {
  std::uint32_t s0 = 0;
  std::uint32_t s1 = 0;
  bool big = true;

  void add(const std::uint8_t* data, std::size_t bytes) {
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
      s0 += word(data + i) + s1;
      s1 += word(data + i + 4) + s0;
    }
  }
  std::uint32_t word(const std::uint8_t* p) const { return big ? big_endian(p) : little_endian(p); }
  bool matches(const std::uint8_t* stored) const { return big_endian(stored) == s0 && big_endian(stored + 4) == s1; }
};

bool fail(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

bool valid_page_size(std::uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

}  // namespace

bool check_wal(const std::filesystem::path& wal_file, WalSummary& summary, std::string* problem) {
  summary = WalSummary{};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(wal_file, ec)) return true;  // none, or not a journal SQLite would read
  std::ifstream in(wal_file, std::ios::binary);
  if (!in) return fail(problem, wal_file.string() + ": cannot be read: " + std::strerror(errno));
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string name = wal_file.filename().string();
  // SQLite writes the header together with the first frame; less than a
  // header is a journal that never held a save.
  if (bytes.size() < kHeaderBytes) return true;
  const std::uint8_t* h = bytes.data();
  const std::uint32_t magic = big_endian(h);
  const std::uint32_t page_size = big_endian(h + 8);
  if ((magic != kMagicLittle && magic != kMagicBig) || big_endian(h + 4) != kFormatVersion ||
      !valid_page_size(page_size)) {
    return fail(problem, name + ": the journal's header is damaged (its saves would be dropped unread)");
  }
  Checksum sum;
  sum.big = magic == kMagicBig;
  sum.add(h, 24);
  if (!sum.matches(h + 24)) {
    return fail(problem, name + ": the journal's header does not match its checksum (its saves would be dropped)");
  }
  const std::uint32_t salt1 = big_endian(h + 16);
  const std::uint32_t salt2 = big_endian(h + 20);
  const std::size_t frame_bytes = kFrameHeaderBytes + page_size;
  std::uint64_t bad_frame = 0;  // first frame that does not check, 1-based; 0: none
  std::uint64_t commits_after_bad = 0;
  for (std::size_t at = kHeaderBytes; at + frame_bytes <= bytes.size(); at += frame_bytes) {
    const std::uint8_t* f = bytes.data() + at;
    const std::uint32_t frame_salt1 = big_endian(f + 8);
    const std::uint32_t frame_salt2 = big_endian(f + 12);
    const bool commit = big_endian(f + 4) != 0;
    const std::uint64_t number = (at - kHeaderBytes) / frame_bytes + 1;
    if (frame_salt1 != salt1 && frame_salt2 != salt2) {
      // A frame of an earlier run of the journal, already in the database
      // file: this run ends here, and nothing after it belongs to it.
      break;
    }
    if (frame_salt1 != salt1 || frame_salt2 != salt2) {
      // Half a salt matching is no earlier run: this frame was changed.
      if (bad_frame == 0) bad_frame = number;
      if (commit) ++commits_after_bad;
      ++summary.frames;
      continue;
    }
    ++summary.frames;
    if (bad_frame != 0) {
      if (commit) ++commits_after_bad;
      continue;
    }
    sum.add(f, 8);
    sum.add(f + kFrameHeaderBytes, page_size);
    if (!sum.matches(f + 16)) {
      bad_frame = number;
      if (commit) ++commits_after_bad;
      continue;
    }
    if (commit) ++summary.committed_saves;
  }
  // Frames that fail after the last commit are a save the crash cut short,
  // never reported as done: SQLite drops them, and rightly.
  if (bad_frame != 0 && commits_after_bad > 0) {
    return fail(problem, name + ": frame " + std::to_string(bad_frame) + " of " + std::to_string(summary.frames) +
                             " does not match its checksum, and " + std::to_string(commits_after_bad) +
                             " committed save(s) from there on would be dropped");
  }
  return true;
}

}  // namespace poromina::server
