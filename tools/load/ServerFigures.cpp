/*
 * Reads the server's /metrics page and reports what changed between two readings.
 * fetch_server_figures() gets a page and has it parsed into a map from series to value;
 * format_server_figures() takes one map from before the run and one from after it. Counters are
 * shown as differences, gauges as their value in the later map. Series are looked up by their
 * exact text, labels included, so a metric renamed on the server shows here as 0 or "-" rather
 * than as an error.
 */
#include "tools/load/ServerFigures.h"

#include <httplib.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace poromina::load {
namespace {

// A series not on the page counts as 0, so one that first appears during the run is counted in
// full.
double of(const MetricSamples& samples, const std::string& series) {
  const auto found = samples.find(series);
  return found == samples.end() ? 0 : found->second;
}

// Counters only grow while the server lives, so both readings must come from the same server
// process for the difference to mean anything.
double change(const MetricSamples& before, const MetricSamples& after, const std::string& series) {
  return of(after, series) - of(before, series);
}

// Without decimals the value is rounded to a whole number, which suits the counters.
std::string number(double v, int decimals = 0) {
  char text[64] = {};
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Mean of a histogram over the run, in ms (in µs below a tenth of a
// millisecond, where answers from memory are); "-" without samples.
std::string mean_ms(const MetricSamples& before, const MetricSamples& after, const std::string& name,
                    const std::string& labels) {
  // The suffix goes between the name and the labels, as in name_count{kind="population"}.
  const double count = change(before, after, name + "_count" + labels);
  if (count <= 0) return "-";
  // The sums are in seconds: 200 samples adding up to 0.5 s give 2.500 ms, and adding up to 0.01 s
  // give 0.05 ms, printed as 50.0 µs.
  const double ms = change(before, after, name + "_sum" + labels) / count * 1000;
  return ms < 0.1 ? number(ms * 1000, 1) + " µs" : number(ms, 3) + " ms";
}

}  // namespace

// The key is everything before the last space, labels and their order unchanged. If a series
// occurs twice, the later line wins.
MetricSamples parse_metric_samples(const std::string& page) {
  MetricSamples out;
  std::istringstream lines(page);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.front() == '#') continue;
    // Label values here never hold spaces: the value is after the last one.
    const auto space = line.rfind(' ');
    if (space == std::string::npos) continue;
    try {
      // stod throws when the text is no number or is out of range, and the line is then skipped
      // without ending the parse.
      out[line.substr(0, space)] = std::stod(line.substr(space + 1));
    } catch (const std::exception&) {
      // A sample this reader does not understand is left out.
    }
  }
  return out;
}

// Blocks the caller for the request. On failure it returns nothing and, if error is given, puts
// the reason there.
std::optional<MetricSamples> fetch_server_figures(const std::string& host, std::uint16_t port, std::string* error) {
  httplib::Client http(host, port);
  http.set_connection_timeout(5);
  http.set_read_timeout(10, 0);
  const auto answer = http.Get("/metrics");
  // An empty answer means that no response came at all, so the status may only be read after that
  // check; the message below makes the same distinction.
  if (!answer || answer->status != 200) {
    if (error) {
      *error = "cannot read http://" + host + ":" + std::to_string(port) + "/metrics: " +
               (answer ? "status " + std::to_string(answer->status) : httplib::to_string(answer.error()));
    }
    return std::nullopt;
  }
  return parse_metric_samples(answer->body);
}

std::string format_server_figures(const MetricSamples& before, const MetricSamples& after,
                                  std::chrono::duration<double> between) {
  const auto d = [&](const std::string& series) { return change(before, after, series); };
  const auto kind = [](const std::string& name, const char* k) { return name + "{kind=\"" + k + "\"}"; };
  double refused = 0;
  // Refusals are split over several labelled series, so all those starting with this name are
  // added up, whatever their labels. Walking the later map also finds those that were not there
  // before the run.
  for (const auto& [series, value] : after) {
    if (series.rfind("poromina_refusals_total{", 0) == 0) refused += value - of(before, series);
  }
  std::string out = "server's own figures (its /metrics, over the run):\n";
  out += "  logins             " + number(d("poromina_logins_total{transport=\"tcp\"}")) + " TCP, " +
         number(d("poromina_logins_total{transport=\"websocket\"}")) + " WebSocket; refused " + number(refused) + "\n";
  // A gauge, so the later value is taken as it is and not as a difference.
  out += "  online at the end  " + number(of(after, "poromina_players_online{transport=\"tcp\"}") +
                                          of(after, "poromina_players_online{transport=\"websocket\"}")) +
         "\n";
  const std::vector<std::pair<const char*, const char*>> kinds{
      {"population", "population"}, {"login_count", "login count"}, {"peripheral_ranking", "peripheral ranking"}};
  for (const auto& [k, label] : kinds) {
    // Pads the label to 19 columns. The longest, "peripheral ranking", has 18 characters; one over
    // 19 would make the unsigned subtraction wrap and the string constructor throw.
    out += "  " + std::string(label) + std::string(19 - std::string(label).size(), ' ') +
           number(d(kind("poromina_requests_total", k))) + " requests, " +
           number(d(kind("poromina_answers_total", k))) + " answers, mean " +
           mean_ms(before, after, "poromina_request_seconds", "{kind=\"" + std::string(k) + "\"}") + " on the server\n";
  }
  out += "  kill reports       " + number(d("poromina_kill_reports_total")) + ", kills " +
         number(d("poromina_kills_total")) + "\n";
  out += "  chat               " + number(d("poromina_chat_lines_total{outcome=\"broadcast\"}")) + " lines in, " +
         number(d("poromina_chat_deliveries_total")) + " deliveries out, mean round " +
         mean_ms(before, after, "poromina_chat_round_seconds", "") + "\n";
  const double seconds = between.count();
  // CPU seconds over elapsed seconds: 12 s of CPU in a 60 s run print as 20.0% busy. A zero span
  // prints "-" instead of dividing.
  out += "  game thread        " +
         (seconds > 0 ? number(d("poromina_game_thread_cpu_seconds_total") / seconds * 100, 1) + "% busy" : "-") +
         "\n";
  for (const char* store : {"sqlite", "redis"}) {
    const std::string labels = "{store=\"" + std::string(store) + "\"}";
    const double saves = d("poromina_store_save_seconds_count" + labels);
    // A store that saved nothing during the run gets no row, even if it counted failures.
    if (saves <= 0) continue;
    // The name, " saves" and the padding again make 19 columns: 6 + 6 + 7 for sqlite, 5 + 6 + 8
    // for redis.
    out += "  " + std::string(store) + " saves" + std::string(13 - std::string(store).size(), ' ') + number(saves) +
           ", mean " + mean_ms(before, after, "poromina_store_save_seconds", labels) + ", failed " +
           number(d("poromina_store_save_failures_total" + labels)) + "\n";
  }
  // Left out when there were no round trips, as in a run without Redis.
  if (d("poromina_redis_round_trips_total") > 0) {
    out += "  Redis round trips  " + number(d("poromina_redis_round_trips_total")) + ", errors " +
           number(d("poromina_redis_errors_total")) + "\n";
  }
  out += "  memory at the end  " +
         number(of(after, "poromina_process_memory_bytes{kind=\"resident\"}") / (1024 * 1024), 1) + " MiB resident\n";
  return out;
}

}  // namespace poromina::load
