#include "tools/load/LoadOptions.h"

#include <asio.hpp>

#include <charconv>
#include <cstdlib>

namespace poromina::load {
namespace {

// The whole text must be the number: "12x", "+5" and an empty text fail. A value outside T fails
// too, so 70000 is no port.
template <typename T>
bool parse_number(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// The range test also turns away what strtod accepts beyond plain numbers: NaN fails both
// comparisons and infinity exceeds 100. out is overwritten even on failure.
bool parse_rate(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && out > 0 && out <= 100;
}

// Splitting at the last colon keeps IPv6 hosts whole: "::1:7000" and "[::1]:7000" both give host
// ::1 and port 7000.
bool split_host_port(const std::string& text, std::string& host, std::uint16_t& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return parse_number(text.substr(colon + 1), port) && port != 0;
}

bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

}  // namespace

// Only literal addresses are read and no name is looked up, so "localhost" gives false here.
bool is_loopback_address(const std::string& address) {
  asio::error_code ec;
  const auto a = asio::ip::make_address(address, ec);
  if (ec) return false;
  if (a.is_v4()) return a.to_v4().is_loopback();
  const auto v6 = a.to_v6();
  // An IPv6 address counts as loopback only when it is ::1, so a mapped IPv4 address has to be
  // unwrapped before the test.
  if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).is_loopback();
  return v6.is_loopback();
}

bool parse_load_options(const std::vector<std::string>& args, LoadOptions& out, std::string* error) {
  LoadOptions o;
  bool have_server = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      o.help = true;
      continue;
    }
    if (i + 1 >= args.size()) return fail(error, flag + " needs a value");
    const std::string& value = args[++i];
    int n = 0;
    if (flag == "--server") {
      if (!split_host_port(value, o.host, o.port)) return fail(error, "--server wants HOST:PORT, got " + value);
      have_server = true;
    } else if (flag == "--players") {
      if (!parse_number(value, n) || n < 1 || n > kMaxPlayers) {
        return fail(error, "--players wants 1 to " + std::to_string(kMaxPlayers));
      }
      o.players = n;
    } else if (flag == "--seconds") {
      if (!parse_number(value, n) || n < 1 || n > kMaxSeconds.count()) {
        return fail(error, "--seconds wants 1 to " + std::to_string(kMaxSeconds.count()));
      }
      o.seconds = std::chrono::seconds(n);
    } else if (flag == "--rate") {
      if (!parse_rate(value, o.rate)) return fail(error, "--rate wants a number above 0, at most 100");
    } else if (flag == "--ramp") {
      if (!parse_number(value, n) || n < 0 || n > 600) return fail(error, "--ramp wants 0 to 600 seconds");
      o.ramp = std::chrono::seconds(n);
    } else if (flag == "--processes") {
      if (!parse_number(value, n) || n < 1 || n > kMaxProcesses) {
        return fail(error, "--processes wants 1 to " + std::to_string(kMaxProcesses));
      }
      o.processes = n;
    } else if (flag == "--source") {
      o.sources.clear();
      for (std::size_t from = 0; from <= value.size();) {
        const auto comma = std::min(value.find(',', from), value.size());
        const std::string address = value.substr(from, comma - from);
        if (!is_loopback_address(address)) {
          return fail(error, "--source wants loopback addresses (127.0.0.0/8, ::1), got " + address);
        }
        o.sources.push_back(address);
        from = comma + 1;
      }
      if (o.sources.size() > kMaxSources) return fail(error, "--source takes at most " + std::to_string(kMaxSources));
    } else if (flag == "--metrics-port") {
      if (!parse_number(value, n) || n < 1 || n > 65535) return fail(error, "--metrics-port wants a port, 1 to 65535");
      o.metrics_port = static_cast<std::uint16_t>(n);
    } else if (flag == "--server-pid") {
      if (!parse_number(value, n) || n < 1) return fail(error, "--server-pid wants a process id");
      o.server_pid = n;
    } else if (flag == "--ranking-every") {
      if (!parse_number(value, n) || n < 1) return fail(error, "--ranking-every wants seconds, at least 1");
      o.ranking_every = std::chrono::seconds(n);
    } else if (flag == "--chat-every") {
      if (!parse_number(value, n) || n < 1) return fail(error, "--chat-every wants seconds, at least 1");
      o.chat_every = std::chrono::seconds(n);
    } else {
      return fail(error, "unknown option " + flag);
    }
  }
  if (o.help) {
    out = o;
    return true;
  }
  if (!have_server || o.players == 0 || o.seconds.count() == 0) {
    return fail(error, "--server, --players and --seconds are required");
  }
  if (o.host == "localhost") o.host = "127.0.0.1";
  if (!is_loopback_address(o.host)) {
    return fail(error, "refusing " + o.host + ": only loopback addresses (127.0.0.0/8, ::1) may be loaded");
  }
  if (o.processes == 0) o.processes = (o.players + kMaxPlayersPerProcess - 1) / kMaxPlayersPerProcess;
  if (o.processes > o.players) o.processes = o.players;
  out = o;
  return true;
}

std::string load_usage() {
  return "poromina-load --server HOST:PORT --players N --seconds S [options]\n"
         "  Simulated players against a game server on this machine's loopback.\n"
         "  --rate X            divide every period by X (stand for X times the players)\n"
         "  --ramp S            spread the connects over S seconds (default: players / 2000)\n"
         "  --processes P       share the players out over P processes (default: one per 1250)\n"
         "  --server-pid PID    also report the server's CPU and memory\n"
         "  --source A[,B...]   connect from these loopback addresses in turn (127.0.0.x)\n"
         "  --metrics-port N    also print the server's own figures from its /metrics on that port\n"
         "  --ranking-every S   mean seconds between peripheral ranking requests (60)\n"
         "  --chat-every S      mean seconds between chat lines per player (36000)\n"
         "Exits 1 when any request failed, went unanswered or a player was cut off.\n";
}

}  // namespace poromina::load
