#pragma once
// Reading figures out of a /metrics page in Prometheus's text format.

#include <optional>
#include <string>
#include <string_view>

namespace poromina::server::test {

// The value of the sample written exactly `series` (the name and, when it
// has any, its labels as the page writes them: name{a="x"}); nullopt when
// the page has no such sample.
inline std::optional<double> sample(const std::string& page, std::string_view series) {
  std::size_t at = 0;
  while (at < page.size()) {
    const auto end = page.find('\n', at);
    const std::string_view line(page.data() + at, (end == std::string::npos ? page.size() : end) - at);
    if (line.size() > series.size() && line.starts_with(series) && line[series.size()] == ' ') {
      return std::stod(std::string(line.substr(series.size() + 1)));
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace poromina::server::test
