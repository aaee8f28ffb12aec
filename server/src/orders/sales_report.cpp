/*
 * Converts epoch milliseconds to shop days and back, formats and parses days as YYYY-MM-DD, and
 * builds the dashboard and one-day figures from the orders store. Every query goes through window,
 * which turns a half-open range of shop days into a millisecond range and attaches the exchange
 * rate read from settings. The dashboard asks the store once for the whole range's overview and
 * twice more for today's and yesterday's totals. It then fills each day the store returned no row
 * for with zeros.
 */
#include "orders/sales_report.hpp"

#include <chrono>
#include <cstdio>

namespace morvik::orders {

namespace chrono = std::chrono;
using store::kDayMs;
using store::kShanghaiOffsetMs;

std::int64_t shop_day(std::int64_t ms) {
  std::int64_t local = ms + kShanghaiOffsetMs;
  // Floor division: C++ division truncates toward zero, so for negative local times the quotient
  // is one too high and is corrected when the remainder is negative; local = -1 ms gives 0 - 1 =
  // -1, the day before the epoch.
  return local / kDayMs - (local % kDayMs < 0 ? 1 : 0);
}

std::int64_t shop_day_start(std::int64_t day) {
  // Inverse of shop_day: the shop-local midnight of `day`, in UTC milliseconds.
  return day * kDayMs - kShanghaiOffsetMs;
}

std::string shop_day_text(std::int64_t day) {
  // The day number is read as days since 1970-01-01 on the proleptic civil calendar, the same
  // count parse_shop_day returns.
  chrono::year_month_day date{chrono::sys_days{chrono::days{day}}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::optional<std::int64_t> parse_shop_day(std::string_view text) {
  // Exactly ten characters with dashes at positions 4 and 7; signs, spaces and other separators
  // fail the digit check below.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = starts[i]; k < starts[i] + lengths[i]; ++k) {
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (text[k] - '0');
    }
  }
  chrono::year_month_day date{chrono::year{parts[0]}, chrono::month{static_cast<unsigned>(parts[1])},
                              chrono::day{static_cast<unsigned>(parts[2])}};
  // ok() rejects impossible dates such as month 13 or February 30.
  if (!date.ok()) return std::nullopt;
  return chrono::sys_days{date}.time_since_epoch().count();
}

store::SalesWindow SalesReport::window(std::int64_t first_day, std::int64_t end_day) const {
  return {shop_day_start(first_day), shop_day_start(end_day), settings_.exchange_rate()};
}

SalesDashboard SalesReport::dashboard(int days) const {
  const std::int64_t today = shop_day(clock_());
  // days = 7 gives first = today - 6, and the window ends at today + 1 exclusive, so seven days
  // including today.
  const std::int64_t first = today - days + 1;
  const store::SalesWindow range = window(first, today + 1);

  // One pass over the range's sales gives every figure of it.
  store::SalesOverview overview = orders_.sales_overview(range, kTopProducts, kTopBuyers);
  SalesDashboard out;
  out.totals = overview.totals;
  out.today = orders_.sales_totals(window(today, today + 1));
  out.yesterday_yuan_cents = orders_.sales_totals(window(today - 1, today)).yuan_cents;

  auto next = overview.by_day.begin();
  for (std::int64_t day = first; day <= today; ++day) {
    DaySales point{day, 0, 0};
    // The store's rows are matched in one forward walk, so they must come in ascending day order;
    // stoll throws on a key that is not a number.
    if (next != overview.by_day.end() && std::stoll(next->key) == day) {
      point.yuan_cents = next->yuan_cents;
      point.orders = next->orders;
      ++next;
    }
    out.trend.push_back(point);
  }
  out.by_product = std::move(overview.by_product);
  out.by_payment = std::move(overview.by_payment);
  out.by_fulfilment = std::move(overview.by_fulfilment);
  out.top_buyers = std::move(overview.top_buyers);
  return out;
}

DaySalesDetail SalesReport::day(std::int64_t day) const {
  const store::SalesWindow range = window(day, day + 1);
  // The sales list is capped at kDaySalesShown while the totals cover the whole day.
  return {orders_.sales_totals(range), orders_.sales(range, kDaySalesShown)};
}

}  // namespace morvik::orders
