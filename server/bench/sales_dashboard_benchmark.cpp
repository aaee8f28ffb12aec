// The console's order figures over 1,000,000 orders spread over a year, on a
// real SQLite file: the sales dashboard for 7, 30 and 90 days, one day's
// detail, the after-sales list (first page, by e-mail, by order number) and
// the reconciliation's first page with its summary.
//
//   build/dev/server/morvik-sales-dashboard-benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "aftersales/after_sales.hpp"
#include "mail/mailer.hpp"
#include "orders/sales_report.hpp"
#include "store/schema.hpp"
#include "store/stores.hpp"

namespace {

using morvik::store::Connection;
using morvik::store::Database;

constexpr std::int64_t kOrders = 1'000'000;
constexpr std::int64_t kNow = 1'767'225'600'000;  // 2026-01-01 00:00 UTC
// One year in milliseconds: 31,536,000,000.
constexpr std::int64_t kSpanMs = 365LL * 86400 * 1000;

// The file is seeded once per process on first use. The process id in its name keeps concurrent
// runs on separate files. The Database is allocated on the heap and never deleted, so it stays
// open until exit.
Database& database() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("morvik-sales-bench-" + std::to_string(::getpid()) + ".db");
  static Database* db = [] {
    auto* d = new Database(file.string(), morvik::store::migrations());
    // A fixed seed produces the same rows on every run.
    std::mt19937_64 random(7);
    const char* payments[] = {"weixin", "crypto", "balance"};
    d->write([&](Connection& c) {
      constexpr const char* kInsert =
          "INSERT INTO orders (order_id, product_id, title, quantity, email, locale, currency, "
          "unit_price_cents, "
          "total_cents, payment, sourcing_mode, status, fulfill_status, created_at, expires_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 'zh', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13 + 1800000)";
      // Oldest first, so row ids follow time as they do in the shop.
      std::vector<std::int64_t> times(kOrders);
      // Each time falls in the year before kNow, that is in kNow minus [0, kSpanMs).
      for (auto& t : times) t = kNow - static_cast<std::int64_t>(random() % kSpanMs);
      std::sort(times.begin(), times.end());
      for (std::int64_t i = 0; i < kOrders; ++i) {
        // Products 1 to 60. Products that are not multiples of 3 (40 of the 60) are priced in USD
        // and the rest in CNY. Multiples of 7 (7 to 56, eight products) are direct.
        const std::int64_t product = static_cast<std::int64_t>(random() % 60) + 1;
        const std::int64_t quantity = static_cast<std::int64_t>(random() % 5) + 1;
        const bool dollars = product % 3 != 0;
        const bool direct = product % 7 == 0;
        const std::int64_t unit = static_cast<std::int64_t>(random() % 5000) + 100;
        // Seven draws in ten give status 1. Otherwise a second draw picks 0 or 2 with equal odds,
        // giving about 70% status 1, 15% status 0 and 15% status 2. Only direct orders with status
        // 1 get the fulfil status "delivered".
        const int status = random() % 10 < 7 ? 1 : static_cast<int>(random() % 2) * 2;
        // Order numbers are "26" followed by 10,000,000,000 + i, so i = 500000 yields
        // "2610000500000". E-mails come from 50,000 buyers, about 20 orders each. Expiry is
        // 1,800,000 ms (30 minutes) after creation.
        c.prepare(kInsert)
            .bind(1, "26" + std::to_string(10'000'000'000 + i))
            .bind(2, product)
            .bind(3, "商品 " + std::to_string(product))
            .bind(4, quantity)
            .bind(5, "buyer" + std::to_string(random() % 50'000) + "@example.com")
            .bind(6, dollars ? "USD" : "CNY")
            .bind(7, unit)
            .bind(8, unit * quantity)
            .bind(9, payments[random() % 3])
            .bind(10, direct ? "direct" : "pool")
            .bind(11, status)
            .bind(12, direct && status == 1 ? std::optional<std::string>("delivered") : std::nullopt)
            .bind(13, times[static_cast<std::size_t>(i)])
            .run();
      }
    });
    // ANALYZE gathers statistics for SQLite's query planner over the freshly loaded rows.
    d->write([](Connection& c) { c.exec("ANALYZE"); });
    // At exit, removes the database file and its WAL and shared-memory companions, ignoring any
    // that are absent.
    std::atexit([] {
      std::error_code ignored;
      for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix, ignored);
    });
    return d;
  }();
  return *db;
}

// Members are initialised in declaration order: db comes before stores, and stores before the
// services that take stores.settings.
struct Fixture {
  Database& db = database();
  morvik::store::Stores stores{db};
  morvik::mail::Mailer mailer{db};
  // Fixed clocks tie the report and the after-sales list to the seeded year rather than the wall
  // clock.
  morvik::orders::SalesReport report{stores.orders, stores.settings, [] { return kNow - 3600 * 1000; }};
  morvik::aftersales::AfterSales after_sales{db, stores.settings, mailer, nullptr, [] { return kNow; }};
};

// One fixture is shared by every benchmark. Building it, including the seeding, happens before the
// first timed loop.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Dashboard(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.report.dashboard(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Dashboard)->Arg(7)->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond);

void BM_Day(benchmark::State& state) {
  auto& f = fixture();
  // The shop day three before the one shop_day gives for kNow.
  const std::int64_t day = morvik::orders::shop_day(kNow) - 3;
  for (auto _ : state) benchmark::DoNotOptimize(f.report.day(day));
}
BENCHMARK(BM_Day)->Unit(benchmark::kMillisecond);

void BM_OrderListFirstPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.after_sales.orders({}));
}
BENCHMARK(BM_OrderListFirstPage)->Unit(benchmark::kMillisecond);

void BM_OrderListByEmail(benchmark::State& state) {
  auto& f = fixture();
  morvik::aftersales::OrderFilter filter;
  // One of the 50,000 seeded addresses.
  filter.email = "buyer123@example.com";
  for (auto _ : state) benchmark::DoNotOptimize(f.after_sales.orders(filter));
}
BENCHMARK(BM_OrderListByEmail)->Unit(benchmark::kMillisecond);

void BM_OrderListByNumber(benchmark::State& state) {
  auto& f = fixture();
  morvik::aftersales::OrderFilter filter;
  // The number the seeding gave to row 500000.
  filter.order_id = "2610000500000";
  for (auto _ : state) benchmark::DoNotOptimize(f.after_sales.orders(filter));
}
BENCHMARK(BM_OrderListByNumber)->Unit(benchmark::kMillisecond);

void BM_ReconcileFirstPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.after_sales.reconcile({}));
}
BENCHMARK(BM_ReconcileFirstPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
