// The usage panel's statistics over 1,000,000 usage records spread over 90
// days, 17 sources, 3 providers and 2 currencies, on a real SQLite file:
// the overview, a month's calendar with the 31-day hourly trend, one day,
// and the first and a deep page of the call log.
//
//   build/dev/server/morvik-usage-stats-benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "ai/usage_stats.hpp"
#include "store/schema.hpp"

namespace {

using morvik::ai::UsageStats;
using morvik::store::Connection;
using morvik::store::Database;

constexpr std::int64_t kRecords = 1'000'000;
constexpr std::int64_t kNow = 1'767'225'600'000;  // 2026-01-01 00:00 UTC
// Ninety days in milliseconds: 7,776,000,000.
constexpr std::int64_t kSpanMs = 90LL * 86400 * 1000;

// Same pattern as the other benchmarks: one file per process, seeded once on first use, with the
// Database left open until exit.
Database& database() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("morvik-usage-bench-" + std::to_string(::getpid()) + ".db");
  static Database* db = [] {
    auto* d = new Database(file.string(), morvik::store::migrations());
    const char* sources[] = {"agent",         "title_translate",  "accs_sync",        "keywords",
                             "skill_draft",   "subcategory_kami", "prompt_translate", "content_translate",
                             "support",       "support_classify", "rave_pet",         "rave_holiday",
                             "rave_think",    "kb_embedding",     "cs_guide_gen",     "label_condense",
                             "product_create"};
    const char* countries[] = {"CN", "US", "JP", "KR", "DE"};
    // A fixed seed keeps the records identical across runs.
    std::mt19937_64 random(42);
    d->write([&](Connection& c) {
      constexpr const char* kInsert =
          "INSERT INTO ai_usage (run_id, source, provider_id, provider, model, status, step, task, "
          "input_tokens, output_tokens, cache_read_tokens, cache_write_tokens, duration_ms, cost, currency, "
          "source_ip, source_country, created_at) "
          "VALUES (?1, ?2, ?3, ?4, 'model', ?5, 1, 'task', ?6, ?7, ?8, 0, ?9, ?10, ?11, '203.0.113.9', ?12, "
          "?13)";
      // Times are not sorted here, so created_at has no relation to insertion order.
      for (std::int64_t i = 0; i < kRecords; ++i) {
        // Providers 1 to 3. Only provider 3 bills in "$", the other two in "¥".
        std::int64_t provider = static_cast<std::int64_t>(random() % 3) + 1;
        // run_id is i / 3, so records 0, 1 and 2 share "run0". One draw in twenty gives status 2.
        // Cost ranges from 0 to 999/100000 = 0.00999 in steps of 0.00001.
        c.prepare(kInsert)
            .bind(1, "run" + std::to_string(i / 3))
            .bind(2, sources[random() % 17])
            .bind(3, provider)
            .bind(4, "provider " + std::to_string(provider))
            .bind(5, random() % 20 == 0 ? 2 : 1)
            .bind(6, static_cast<std::int64_t>(random() % 4000))
            .bind(7, static_cast<std::int64_t>(random() % 800))
            .bind(8, static_cast<std::int64_t>(random() % 1000))
            .bind(9, static_cast<std::int64_t>(random() % 20000))
            .bind(10, static_cast<double>(random() % 1000) / 100000.0)
            .bind(11, provider == 3 ? "$" : "¥")
            .bind(12, countries[random() % 5])
            .bind(13, kNow - static_cast<std::int64_t>(random() % kSpanMs))
            .run();
      }
    });
    // Removes the database and its WAL and shared-memory files at exit; errors are ignored.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
      std::filesystem::remove(file.string() + "-wal", ignored);
      std::filesystem::remove(file.string() + "-shm", ignored);
    });
    return d;
  }();
  return *db;
}

void BM_Overview(benchmark::State& state) {
  // The stats object is built before the timed loop over the shared, already seeded database.
  UsageStats stats(database());
  for (auto _ : state) benchmark::DoNotOptimize(stats.overview(kNow));
}
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond);

void BM_Calendar(benchmark::State& state) {
  UsageStats stats(database());
  // All of December 2025 lies inside the seeded 90 days before kNow.
  for (auto _ : state) benchmark::DoNotOptimize(stats.calendar(2025, 12, kNow));
}
BENCHMARK(BM_Calendar)->Unit(benchmark::kMillisecond);

void BM_Day(benchmark::State& state) {
  UsageStats stats(database());
  // A day well inside the seeded span.
  for (auto _ : state) benchmark::DoNotOptimize(stats.day("2025-12-24"));
}
BENCHMARK(BM_Day)->Unit(benchmark::kMillisecond);

void BM_HistoryPage(benchmark::State& state) {
  UsageStats stats(database());
  // The first argument is 0 or 10000 and the second is 20, so the two runs compare the call log's
  // first page with a deep one.
  for (auto _ : state) benchmark::DoNotOptimize(stats.history(state.range(0), 20));
}
BENCHMARK(BM_HistoryPage)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs the registered benchmarks and honours --benchmark_filter.
BENCHMARK_MAIN();
