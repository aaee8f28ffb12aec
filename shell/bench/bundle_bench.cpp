// How long the application origin takes to answer from the real bundle:
// ./morvik-shell-bench (not part of ctest).
#include <benchmark/benchmark.h>

#include "core/app_origin.hpp"

namespace morvik::generated {
extern const AssetBundle app_bundle;
}

namespace {

using morvik::generated::app_bundle;

// Picks the key whose body reads largest, skipping entries that fail to read; on equal sizes the
// first entry wins, and an empty bundle yields an empty key.
std::string largest_key() {
  std::string key;
  std::size_t largest = 0;
  for (const auto& entry : app_bundle.entries()) {
    if (auto body = app_bundle.read(entry.key); body && body->size() > largest) {
      largest = body->size();
      key = entry.key;
    }
  }
  return key;
}

// Bytes are counted only for requests that resolve, so a path the bundle can't answer reports zero
// throughput instead of failing the run.
void resolve(benchmark::State& state, const std::string& path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto asset = morvik::resolve_request(app_bundle, path);
    bytes += asset ? asset->body->size() : 0;
    benchmark::DoNotOptimize(asset);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetLabel(path);
}

void BM_ResolveLargestFile(benchmark::State& state) {
  resolve(state, largest_key());
}
void BM_ResolveEntryPage(benchmark::State& state) {
  resolve(state, "/");
}
void BM_ResolveClientRoute(benchmark::State& state) {
  // A path without an extension, so resolve_request tries it bare, with ".html" and as a directory
  // index before falling back to the entry page.
  resolve(state, "/orders/search");
}

BENCHMARK(BM_ResolveLargestFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveEntryPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveClientRoute)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
