// The console's sales figures: a dashboard over the last 7, 30 or 90 shop
// days and the sales of one day. A shop day is a calendar day in
// Asia/Shanghai; amounts are in yuan, dollar orders converted at the shop's
// exchange rate.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/orders_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::orders {

// Days since 1970-01-01 in Asia/Shanghai.
std::int64_t shop_day(std::int64_t ms);
std::int64_t shop_day_start(std::int64_t day);  // ms
std::string shop_day_text(std::int64_t day);    // "2024-03-09"
// A date written YYYY-MM-DD that exists on the calendar; nullopt otherwise.
std::optional<std::int64_t> parse_shop_day(std::string_view text);

struct DaySales {
  std::int64_t day = 0;
  std::int64_t yuan_cents = 0, orders = 0;
};

struct SalesDashboard {
  store::SalesTotals totals, today;
  std::int64_t yesterday_yuan_cents = 0;
  std::vector<DaySales> trend;  // every day of the range, oldest first
  std::vector<store::SalesGroup> by_product, by_payment, by_fulfilment;
  std::vector<store::BuyerSales> top_buyers;
};

struct DaySalesDetail {
  store::SalesTotals totals;
  std::vector<store::Sale> sales;  // oldest first
};

class SalesReport {
 public:
  using Clock = std::function<std::int64_t()>;  // ms since the epoch

  static constexpr int kTopProducts = 12;
  static constexpr int kTopBuyers = 10;
  static constexpr int kDaySalesShown = 500;

  SalesReport(const store::OrdersStore& orders, const store::SettingsStore& settings, Clock clock)
      : orders_(orders), settings_(settings), clock_(std::move(clock)) {}

  // The `days` shop days ending today.
  SalesDashboard dashboard(int days) const;
  DaySalesDetail day(std::int64_t day) const;

 private:
  store::SalesWindow window(std::int64_t first_day, std::int64_t end_day) const;

  const store::OrdersStore& orders_;
  const store::SettingsStore& settings_;
  Clock clock_;
};

}  // namespace morvik::orders
