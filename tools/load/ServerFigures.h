#pragma once
// The server's own figures from its /metrics page, read before and after a
// run and printed beside the load's: what the server counted itself.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace poromina::load {

// Every sample of a page in Prometheus's text format, by its series
// ("name" or "name{labels}").
using MetricSamples = std::map<std::string, double>;
MetricSamples parse_metric_samples(const std::string& page);

// GET http://HOST:PORT/metrics; nullopt with a reason.
std::optional<MetricSamples> fetch_server_figures(const std::string& host, std::uint16_t port, std::string* error);

// The differences over the run, as printed.
std::string format_server_figures(const MetricSamples& before, const MetricSamples& after,
                                  std::chrono::duration<double> between);

}  // namespace poromina::load
