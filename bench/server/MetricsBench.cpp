// What the counting costs the game thread per request: the kind read from
// the message, a counter, a histogram observation; and a scrape of the page.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "server/ServerMetrics.h"

namespace poromina::server {
namespace {

void BM_CountOneRequest(benchmark::State& state) {
  ServerMetrics metrics;
  const std::vector<std::uint8_t> population{0x67, 0x00};
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const RequestKind kind = request_kind_of(population);
    metrics.request(kind, std::chrono::steady_clock::now() - started, 1);
  }
}
BENCHMARK(BM_CountOneRequest);

void BM_ScrapeThePage(benchmark::State& state) {
  ServerMetrics metrics;
  metrics.expect_store("sqlite");
  for (auto _ : state) benchmark::DoNotOptimize(metrics.text());
}
BENCHMARK(BM_ScrapeThePage);

}  // namespace
}  // namespace poromina::server
