/*
 * Turns connection events into per-address tallies and, at the end of an interval, into a few log
 * lines. The four event methods find their tally through counts() and record causes with
 * add_reason(); write_due() is to be called again at the time it returns, and write_all() prints
 * and empties the lot. The references counts() hands out point into addresses_ or at others_, so
 * they hold until write_all() clears the map.
 */
#include "server/ChurnLog.h"

#include <algorithm>
#include <vector>

namespace poromina::server {

ChurnLog::Counts& ChurnLog::counts(const std::string& address) {
  const auto found = addresses_.find(address);
  if (found != addresses_.end()) return found->second;
  if (addresses_.size() >= kMostAddresses) return others_;
  return addresses_[address];
}

// The first four distinct reasons get entries of their own; a fifth new one goes under "other",
// while reasons already listed go on counting as themselves.
void ChurnLog::add_reason(Counts& c, std::string_view why) {
  auto found = c.reasons.find(why);
  if (found == c.reasons.end() && c.reasons.size() >= kMostReasons) found = c.reasons.try_emplace("other").first;
  if (found == c.reasons.end()) found = c.reasons.try_emplace(std::string(why)).first;
  ++found->second;
}

bool ChurnLog::opened(const std::string& address) {
  Counts& c = counts(address);
  ++c.opened;
  // Addresses sharing others_ get no full lines, since one allowance would be split among
  // strangers. A listed address gets true for three connections and false from the fourth.
  if (&c == &others_ || c.in_full >= kInFullPerAddress) return false;
  ++c.in_full;
  return true;
}

void ChurnLog::closed_before_hello(const std::string& address, std::string_view why) {
  Counts& c = counts(address);
  ++c.closed;
  add_reason(c, why);
}

void ChurnLog::hello_refused(const std::string& address, std::string_view why) {
  Counts& c = counts(address);
  ++c.hellos_refused;
  add_reason(c, why);
}

void ChurnLog::refused(const std::string& address, std::string_view why, Clock::time_point now) {
  Counts& c = counts(address);
  ++c.refused;
  add_reason(c, why);
  if (refusal_written_) return;
  refusal_written_ = true;
  // After a quiet spell the interval restarts here, so the count really runs the announced five
  // seconds.
  if (now - interval_start_ >= kInterval) interval_start_ = now;
  write_("game: refused 1 connection(s): " + std::string(why) + " (from " + address + "; more are counted for " +
         std::to_string(kInterval.count()) + " s)");
}

std::string ChurnLog::describe(const Counts& c) {
  std::string line = std::to_string(c.opened) + " connection(s) opened, " + std::to_string(c.closed) +
                     " closed before HELLO, " + std::to_string(c.refused) + " refused";
  // Mentioned only when it happened, unlike the three counts before it.
  if (c.hellos_refused > 0) line += ", " + std::to_string(c.hellos_refused) + " HELLO(s) let no player in";
  std::string reasons;
  for (const auto& [why, n] : c.reasons) reasons += (reasons.empty() ? "" : ", ") + std::to_string(n) + " " + why;
  return reasons.empty() ? line : line + " (" + reasons + ")";
}

ChurnLog::Clock::time_point ChurnLog::write_due(Clock::time_point now) {
  // Too early: nothing is written, and the caller learns when to return.
  if (now - interval_start_ < kInterval) return interval_start_ + kInterval;
  write_all(now);
  return now + kInterval;
}

void ChurnLog::write_all(Clock::time_point now) {
  const std::string span = " in " + std::to_string(kInterval.count()) + " s: ";
  // The busiest addresses by name, the rest folded into one line.
  std::vector<std::pair<const std::string*, const Counts*>> worth;
  for (const auto& [address, c] : addresses_) {
    if (c.worth_a_line()) worth.emplace_back(&address, &c);
  }
  // Most trouble first, so the kMostLines cut drops the quietest: of 20 addresses, 16 get a line
  // and 4 are folded.
  std::sort(worth.begin(), worth.end(), [](const auto& a, const auto& b) {
    return a.second->trouble() > b.second->trouble();
  });
  Counts rest = others_;
  for (std::size_t i = 0; i < worth.size(); ++i) {
    if (i < kMostLines) {
      write_("game: from " + *worth[i].first + span + describe(*worth[i].second));
      continue;
    }
    rest.opened += worth[i].second->opened;
    rest.closed += worth[i].second->closed;
    rest.refused += worth[i].second->refused;
    rest.hellos_refused += worth[i].second->hellos_refused;
  }
  if (rest.worth_a_line()) {
    rest.reasons.clear();  // folded: the reasons of many addresses say little
    write_("game: from other addresses" + span + describe(rest));
  }
  // This also renews each address's allowance of full lines.
  addresses_.clear();
  others_ = Counts{};
  refusal_written_ = false;
  interval_start_ = now;
}

}  // namespace poromina::server
