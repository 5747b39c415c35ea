#pragma once
// Connections that never say HELLO (port scans, floods that connect and hang
// up, sockets held open) would write three lines each; instead they are
// counted per address and written as one line per address every interval:
// how many were opened, closed before HELLO (by reason) and refused. So are
// HELLOs that let no player in (a full server, a bad guid): a churn of
// refused logins is as cheap for a peer as a churn of connections.
// Connections that let a player in keep their own lines, and so do the first few
// of each address in an interval, so a lone client that fails before HELLO
// is still seen whole. The first refusal of an interval is also written at
// once, so an operator sees a flood begin.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace poromina::server {

class ChurnLog {
 public:
  using Clock = std::chrono::steady_clock;
  using Write = std::function<void(std::string_view line)>;
  static constexpr std::chrono::seconds kInterval{5};
  // Bounds on what one interval holds, whatever the flood: addresses past
  // this are counted together, and so are reasons past the first few.
  static constexpr std::size_t kMostAddresses = 256;
  static constexpr std::size_t kMostReasons = 4;
  static constexpr std::size_t kMostLines = 16;
  static constexpr std::size_t kInFullPerAddress = 3;

  explicit ChurnLog(Write write) : write_(std::move(write)) {}

  // Counts the connection; true when it is one of its address's first few
  // of the interval, whose lines are written in full.
  bool opened(const std::string& address);
  void closed_before_hello(const std::string& address, std::string_view why);
  // A HELLO that let no player in; `why` is how the connection ended.
  void hello_refused(const std::string& address, std::string_view why);
  void refused(const std::string& address, std::string_view why, Clock::time_point now = Clock::now());

  // Writes the counts once the interval is over; when the next write is due.
  Clock::time_point write_due(Clock::time_point now = Clock::now());
  // Writes what is counted, whatever the time (at a stop).
  void write_all(Clock::time_point now = Clock::now());

 private:
  struct Counts {
    std::size_t opened = 0;
    std::size_t closed = 0;
    std::size_t refused = 0;
    std::size_t hellos_refused = 0;
    std::size_t in_full = 0;  // connections whose own lines are written
    std::map<std::string, std::size_t, std::less<>> reasons;  // of closed and refused
    bool worth_a_line() const { return closed > 0 || refused > 0 || hellos_refused > 0; }
    std::size_t trouble() const { return closed + refused + hellos_refused; }
  };
  Counts& counts(const std::string& address);
  static void add_reason(Counts& c, std::string_view why);
  static std::string describe(const Counts& c);

  Write write_;
  std::map<std::string, Counts, std::less<>> addresses_;
  Counts others_;  // addresses past kMostAddresses
  bool refusal_written_ = false;  // this interval
  Clock::time_point interval_start_{};
};

}  // namespace poromina::server
