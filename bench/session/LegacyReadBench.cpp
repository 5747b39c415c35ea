// What the carry-over of the legacy values costs at app start: each value
// derives its key and IV (PBKDF2-HMAC-SHA1, 1000 iterations, twice) and
// decrypts one or a few AES blocks; an upgrade reads three values.

#include <benchmark/benchmark.h>

#include "platform/prefs/MemoryPrefsStore.h"
#include "session/ZDatabase.h"

namespace poromina {
namespace {

// A stand-in key: the ciphertext below was made with another one, so the read
// ends in a padding error, after the same derivation and decryption work.
const LegacyKey& bench_key() {
  static const LegacyKey key{std::string(100, 'k'), Bytes(1024, 0x5A)};
  return key;
}

void BM_ReadOneLegacyValue(benchmark::State& state) {
  platform::MemoryPrefsStore plain;
  plain.set_string("gauge", "9muuDnifXnh0vm0F9mI/Bw==");
  std::string error;
  for (auto _ : state) {
    error.clear();
    benchmark::DoNotOptimize(ZDatabase::ReadEncInt(plain, bench_key(), "gauge", 0, &error));
  }
}
BENCHMARK(BM_ReadOneLegacyValue)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace poromina
