/*
 * Turns the options and the collected result of a run into the text printed at the end. Each row
 * is formatted on its own and appended to one string: header, table by request kind, totals,
 * errors, then the server and machine figures. Percentiles are taken here, which reorders the
 * sample vectors inside the result but leaves their sizes alone. The server part depends on what
 * the run could read of that process.
 */
#include "tools/load/LoadReport.h"

#include <cstdio>

namespace poromina::load {
namespace {

// The values go through C varargs, so a string must be passed as c_str() and each integer must
// match its format. Text beyond 255 characters is cut off, not overrun.
std::string line(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

std::string format_report(const LoadOptions& o, RunResult& r) {
  LoadStats& s = r.stats;
  std::string out;
  out += line("poromina-load: %d players in %d processes, rate %.2f, against %s:%u\n", o.players, o.processes,
              o.rate, o.host.c_str(), static_cast<unsigned>(o.port));
  out += line("connected %llu of %d (last welcome %.1f s after the start); measured %.1f s\n",
              static_cast<unsigned long long>(s.connected), o.players, s.connect_seconds, r.window_seconds);
  out += line("%-12s %10s %10s %10s %9s %9s %9s\n", "kind", "sent", "answered", "per s", "p50 ms", "p99 ms", "max ms");
  double per_second = 0;
  for (std::size_t i = 0; i < kKindCount; ++i) {
    const auto kind = static_cast<RequestKind>(i);
    KindStats& k = s.of(kind);
    // The sent column covers the whole run, the rate only the window: 12,000 sent in a 60 s window
    // give 200.0 per second.
    const double rate = r.window_seconds > 0 ? static_cast<double>(k.sent_in_window) / r.window_seconds : 0;
    per_second += rate;
    // Kill reports show dashes for answers and latencies, yet their rate has already been added to
    // the total above.
    if (kind == RequestKind::KillReport) {
      out += line("%-12s %10llu %10s %10.1f %9s %9s %9s\n", kind_name(kind), static_cast<unsigned long long>(k.sent),
                  "-", rate, "-", "-", "-");
      continue;
    }
    const Percentiles p = percentiles(k.latency_us);
    out += line("%-12s %10llu %10llu %10.1f %9.3f %9.3f %9.3f\n", kind_name(kind),
                static_cast<unsigned long long>(k.sent), static_cast<unsigned long long>(k.answered), rate, p.p50_ms,
                p.p99_ms, p.max_ms);
  }
  out += line("requests per second: %.1f; chat lines received: %llu\n", per_second,
              static_cast<unsigned long long>(s.chat_received));
  out += line("kills sent: %llu; population answers that went back (lap or population): %llu\n",
              static_cast<unsigned long long>(s.kills_sent), static_cast<unsigned long long>(s.steps_back));
  const Percentiles arrival = percentiles(s.chat_arrival_us);
  out += line("chat lines reaching every player: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu received in the window)\n",
              arrival.p50_ms, arrival.p99_ms, arrival.max_ms, s.chat_arrival_us.size());
  // The inner line() returns a temporary whose c_str() stays valid until this whole statement
  // ends, so it must not be moved into a pointer declared earlier.
  out += line("errors: %llu (connect %llu, refused %llu, disconnects %llu, bad frames %llu, unanswered %llu)%s\n",
              static_cast<unsigned long long>(s.errors()), static_cast<unsigned long long>(s.connect_failures),
              static_cast<unsigned long long>(s.refused), static_cast<unsigned long long>(s.disconnects),
              static_cast<unsigned long long>(s.bad_frames), static_cast<unsigned long long>(s.unanswered),
              r.failed_processes > 0 ? line("; %d player processes failed", r.failed_processes).c_str() : "");
  // Both values are set together, after two successful reads of the process. With 4,000 players,
  // 0.5 cores print as 50.0 % and 12.50 % per 1,000 players.
  if (r.server_cpu && r.server) {
    const double thousands = o.players / 1000.0;
    const double grown_mib = r.server->rss_mib - (r.server_before ? r.server_before->rss_mib : 0);
    out += line("server: cpu %.1f %% of a core (%.2f %% per 1,000 players); rss %.1f MiB, %.1f MiB more than "
                "before the players (%.2f KiB per player), peak %.1f MiB, %d threads\n",
                *r.server_cpu * 100, *r.server_cpu * 100 / thousands, r.server->rss_mib, grown_mib,
                grown_mib * 1024 / o.players, r.server->peak_rss_mib, r.server->threads);
    std::string threads;
    for (const auto& [name, cores] : r.server_thread_cpu) {
      // Threads under 0.1 % of a core are left out.
      if (cores >= 0.001) threads += line(" %s %.1f %%;", name.c_str(), cores * 100);
    }
    // Joined directly, since many thread names could exceed the buffer in line().
    if (!threads.empty()) out += "server threads (cpu, same names summed):" + threads + "\n";
  } else if (o.server_pid) {
    out += line("server: process %d could not be read\n", *o.server_pid);
  }
  out += line("machine: load %.2f before, %.2f after; generator used %.1f cpu-seconds\n", r.load_before,
              r.load_after, r.generator_cpu_seconds);
  return out;
}

}  // namespace poromina::load
