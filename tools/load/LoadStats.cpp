/*
 * Combines, transports and condenses the counters and samples of the player processes. A child
 * calls serialize(), the parent calls deserialize() and then merge(), and percentiles() runs on
 * the merged samples. The record has no field names or version: the order of writes and reads is
 * the format, so a new field must be added at the same place in both, and in merge() as well.
 */
#include "tools/load/LoadStats.h"

#include <algorithm>
#include <cstring>

namespace poromina::load {
namespace {

// Appends raw values to one string; a sample vector is written as its 64-bit count followed by its
// elements.
class Out {
 public:
  void u64(std::uint64_t v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void f64(double v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void samples(const std::vector<std::uint32_t>& s) {
    u64(s.size());
    bytes_.append(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(std::uint32_t));
  }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Both ends are this same program on this machine, so host order will do.
class In {
 public:
  // Keeps a reference, so the string must outlive the reader.
  explicit In(const std::string& bytes) : bytes_(bytes) {}
  bool u64(std::uint64_t& v) { return raw(&v, sizeof v); }
  bool f64(double& v) { return raw(&v, sizeof v); }
  bool samples(std::vector<std::uint32_t>& s) {
    std::uint64_t n = 0;
    // The count is checked before resize(), so a damaged one cannot ask for huge memory. Dividing
    // the remaining bytes avoids the overflow that multiplying n could cause: 10 bytes left allow
    // at most 2 samples.
    if (!u64(n) || n > (bytes_.size() - at_) / sizeof(std::uint32_t)) return false;
    s.resize(n);
    return raw(s.data(), n * sizeof(std::uint32_t));
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  bool raw(void* to, std::size_t n) {
    // at_ never passes the size, so this subtraction cannot wrap.
    if (n > bytes_.size() - at_) return false;
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (n > 0) std::memcpy(to, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  const std::string& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

const char* kind_name(RequestKind kind) {
  switch (kind) {
    case RequestKind::Population: return "population";
    case RequestKind::LoginCount: return "login count";
    case RequestKind::KillReport: return "kill report";
    case RequestKind::Ranking: return "ranking";
    case RequestKind::Chat: return "chat";
    // Count is only the bound for arrays and loops, not a kind to print.
    case RequestKind::Count: break;
  }
  return "?";
}

// Samples are joined rather than summarized, because percentiles of separate processes cannot be
// combined afterwards.
void LoadStats::merge(LoadStats&& other) {
  for (std::size_t i = 0; i < kKindCount; ++i) {
    KindStats& k = kinds[i];
    KindStats& o = other.kinds[i];
    k.sent += o.sent;
    k.answered += o.answered;
    k.sent_in_window += o.sent_in_window;
    k.latency_us.insert(k.latency_us.end(), o.latency_us.begin(), o.latency_us.end());
  }
  connected += other.connected;
  connect_failures += other.connect_failures;
  refused += other.refused;
  disconnects += other.disconnects;
  bad_frames += other.bad_frames;
  unanswered += other.unanswered;
  chat_received += other.chat_received;
  chat_arrival_us.insert(chat_arrival_us.end(), other.chat_arrival_us.begin(), other.chat_arrival_us.end());
  pings_answered += other.pings_answered;
  kills_sent += other.kills_sent;
  steps_back += other.steps_back;
  // The processes connect side by side, so the latest welcome counts, not the sum.
  connect_seconds = std::max(connect_seconds, other.connect_seconds);
}

std::string LoadStats::serialize() const {
  Out out;
  for (const KindStats& k : kinds) {
    out.u64(k.sent);
    out.u64(k.answered);
    out.u64(k.sent_in_window);
    out.samples(k.latency_us);
  }
  for (const std::uint64_t v :
       {connected, connect_failures, refused, disconnects, bad_frames, unanswered, chat_received, pings_answered,
        kills_sent, steps_back}) {
    out.u64(v);
  }
  out.samples(chat_arrival_us);
  out.f64(connect_seconds);
  return out.take();
}

bool LoadStats::deserialize(const std::string& bytes) {
  In in(bytes);
  // Filled apart and moved over at the end, so a failed read leaves this object unchanged.
  LoadStats s;
  for (KindStats& k : s.kinds) {
    if (!in.u64(k.sent) || !in.u64(k.answered) || !in.u64(k.sent_in_window) || !in.samples(k.latency_us)) {
      return false;
    }
  }
  for (std::uint64_t* v : {&s.connected, &s.connect_failures, &s.refused, &s.disconnects, &s.bad_frames,
                           &s.unanswered, &s.chat_received, &s.pings_answered, &s.kills_sent, &s.steps_back}) {
    if (!in.u64(*v)) return false;
  }
  // Bytes left over also make the record invalid, which catches a writer and reader that disagree
  // on the fields.
  if (!in.samples(s.chat_arrival_us) || !in.f64(s.connect_seconds) || !in.done()) return false;
  *this = std::move(s);
  return true;
}

// Takes microseconds and returns milliseconds; without samples all three figures are 0.
Percentiles percentiles(std::vector<std::uint32_t>& latency_us) {
  if (latency_us.empty()) return {};
  std::sort(latency_us.begin(), latency_us.end());
  const auto at = [&](double q) {
    // Picks the nearest rank without interpolating. With 10 sorted samples, p50 gives 0.5 * 9 +
    // 0.5 = 5, the sixth sample, and p99 gives 9.41, cut to 9, the largest.
    const auto i = static_cast<std::size_t>(q * static_cast<double>(latency_us.size() - 1) + 0.5);
    return latency_us[std::min(i, latency_us.size() - 1)] / 1000.0;
  };
  return Percentiles{at(0.50), at(0.99), latency_us.back() / 1000.0};
}

}  // namespace poromina::load
