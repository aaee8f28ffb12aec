// The console's sales figures and live view: sums over a small fixture of
// orders on a real SQLite file with a fixed clock, and the staff procedures
// over HTTP.
#include <gtest/gtest.h>

#include <random>

#include "harness/service_under_test.hpp"
#include "harness/temp_dir.hpp"
#include "orders/sales_report.hpp"
#include "store/schema.hpp"
#include "store/stores.hpp"

namespace morvik {
namespace {

using json = nlohmann::json;
using structured::Value;

// The defaults describe a paid WeChat order from the pool, and tests override only what a case
// needs. Designated initializers must follow declaration order, so a reordered field breaks every
// call.
struct Placed {
  const char* order_id;
  std::int64_t created_at;
  const char* currency;
  std::int64_t total_cents;
  int status = store::order_status::paid;
  const char* fulfill_status = nullptr;
  shop::PaymentMethod payment = shop::PaymentMethod::wechat;
  const char* sourcing_mode = "pool";
  const char* email = "buyer@example.com";
  std::int64_t product_id = 1;
  const char* title = "测试邮箱";
  std::int64_t quantity = 1;
};

// The unit price comes from integer division: order B's 1000 cents for 2 gives 500. The order
// expires 30 minutes after creation, and fulfil status keeps store::Order's default when none is
// given.
void place(store::Database& db, const Placed& p) {
  store::Order o;
  o.order_id = p.order_id;
  o.product_id = p.product_id;
  o.title = p.title;
  o.quantity = p.quantity;
  o.email = p.email;
  o.currency = p.currency;
  o.unit_price_cents = p.total_cents / p.quantity;
  o.total_cents = p.total_cents;
  o.payment = p.payment;
  o.sourcing_mode = p.sourcing_mode;
  o.status = p.status;
  if (p.fulfill_status) o.fulfill_status = p.fulfill_status;
  o.created_at = p.created_at;
  o.expires_at = p.created_at + 30 * 60 * 1000;
  db.write([&](store::Connection& c) { store::OrdersStore::insert(c, o); });
}

// One hour in milliseconds, the unit of every timestamp here.
const std::int64_t kHour = 3600 * 1000;

// Each boundary is checked one millisecond either side. The invalid dates cover days a month
// lacks, out-of-range months, unpadded fields, other separators, a trailing time, a leading space,
// full-width digits and empty text.
TEST(ShopDays, DaysChangeAtMidnightInShanghai) {
  const std::int64_t march_10 = *orders::parse_shop_day("2025-03-10");
  const std::int64_t midnight = orders::shop_day_start(march_10);
  EXPECT_EQ(midnight, 1'741'536'000'000);  // 2025-03-09T16:00:00Z
  const struct {
    std::int64_t ms;
    const char* day;
  } cases[] = {
      {midnight, "2025-03-10"},
      {midnight - 1, "2025-03-09"},
      {midnight + 24 * kHour - 1, "2025-03-10"},
      {midnight + 24 * kHour, "2025-03-11"},
      {0, "1970-01-01"},  // 08:00 in Shanghai
      {-8 * kHour - 1, "1969-12-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(orders::shop_day_text(orders::shop_day(c.ms)), c.day) << c.ms;

  for (const char* valid : {"2024-02-29", "2025-12-31", "2000-01-01"})
    EXPECT_EQ(orders::shop_day_text(*orders::parse_shop_day(valid)), valid);
  for (const char* invalid : {"2023-02-29", "2025-04-31", "2025-13-01", "2025-00-10", "2025-3-10",
                              "2025/03/10", "20250310", "2025-03-10T00", " 2025-03-1", "２０２５-03-10", ""})
    EXPECT_FALSE(orders::parse_shop_day(invalid)) << invalid;
}

// Today is 2025-03-10 in Shanghai, noon; the shop converts at 7 yuan a dollar.
class SalesReportTest : public ::testing::Test {
 protected:
  SalesReportTest() { stores_.settings.put(store::setting::kExchangeRate, 7.0); }

  // Start of the shop day n days before 2025-03-10; a negative n goes forward, so day_start(-1) is
  // the start of 2025-03-11.
  static std::int64_t day_start(int days_before_today) {
    return orders::shop_day_start(*orders::parse_shop_day("2025-03-10") - days_before_today);
  }

  test::TempDir dir_;
  // Opens the database on a file in the temporary directory and applies the migrations; dir_ is
  // declared first, so it exists before the file is opened.
  store::Database db_{dir_.file(), store::migrations()};
  store::Stores stores_{db_};
  // The report's clock is fixed at noon of 2025-03-10, which makes "today", "yesterday" and the
  // trend's days fixed.
  orders::SalesReport report_{stores_.orders, stores_.settings, [] { return day_start(0) + 12 * kHour; }};
};

TEST_F(SalesReportTest, CountsPaidOrdersByShanghaiDayInYuan) {
  using shop::PaymentMethod;
  // Sales: today's first millisecond, yesterday's last, and the first day of the 7.
  place(db_, {.order_id = "A",
              .created_at = day_start(0),
              .currency = "CNY",
              .total_cents = 10000,
              .email = "Buyer@Example.com",
              .product_id = 2,
              .title = "会员兑换码"});
  place(db_, {.order_id = "B",
              .created_at = day_start(0) - 1,
              .currency = "USD",
              .total_cents = 1000,
              .payment = PaymentMethod::crypto,
              .quantity = 2});
  place(db_, {.order_id = "C",
              .created_at = day_start(6),
              .currency = "USD",
              .total_cents = 500,
              .fulfill_status = "delivered",
              .payment = PaymentMethod::balance,
              .sourcing_mode = "direct",
              .email = "other@example.com"});
  // Before the 7 days, inside the 30.
  place(db_, {.order_id = "D", .created_at = day_start(6) - 1, .currency = "CNY", .total_cents = 5000});
  // No sales: unpaid, expired, and refunded to the balance.
  place(db_, {.order_id = "E",
              .created_at = day_start(0) + kHour,
              .currency = "CNY",
              .total_cents = 900,
              .status = store::order_status::awaiting_payment});
  place(db_, {.order_id = "F",
              .created_at = day_start(0) + kHour,
              .currency = "CNY",
              .total_cents = 900,
              .status = store::order_status::timed_out});
  place(db_, {.order_id = "G",
              .created_at = day_start(0) + kHour,
              .currency = "USD",
              .total_cents = 900,
              .fulfill_status = "refunded",
              .payment = PaymentMethod::balance});

  auto week = report_.dashboard(7);
  // USD is converted at 7: B's $10.00 gives 7000 yuan cents and C's $5.00 gives 3500; D lies
  // before the window.
  EXPECT_EQ(week.totals.yuan_cents, 10000 + 7000 + 3500);
  // 10000 yuan cents over 7 is 1428.57, rounded to 1429.
  EXPECT_EQ(week.totals.usd_cents, 1429 + 1000 + 500);  // 100 yuan is $14.29
  EXPECT_EQ(week.totals.orders, 3);
  EXPECT_EQ(week.totals.buyers, 2) << "one buyer however the address is spelt";
  EXPECT_EQ(week.today.yuan_cents, 10000);
  EXPECT_EQ(week.today.orders, 1);
  // B, at yesterday's last millisecond, is yesterday's only sale.
  EXPECT_EQ(week.yesterday_yuan_cents, 7000);

  // The trend has one entry per day, oldest first, including days without sales.
  ASSERT_EQ(week.trend.size(), 7u);
  EXPECT_EQ(orders::shop_day_text(week.trend.front().day), "2025-03-04");
  EXPECT_EQ(orders::shop_day_text(week.trend.back().day), "2025-03-10");
  // C falls on 03-04, B on 03-09 and A on 03-10.
  const std::int64_t daily[] = {3500, 0, 0, 0, 0, 7000, 10000};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(week.trend[i].yuan_cents, daily[i]) << i;

  auto keyed = [](const std::vector<store::SalesGroup>& groups) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& g : groups) out.emplace_back(g.key, g.yuan_cents);
    return out;
  };
  using Keyed = std::vector<std::pair<std::string, std::int64_t>>;
  // Groups are ordered by yuan, largest first: 10000, 7000, 3500.
  EXPECT_EQ(keyed(week.by_payment), (Keyed{{"weixin", 10000}, {"nowpayments", 7000}, {"balance", 3500}}));
  EXPECT_EQ(keyed(week.by_fulfilment), (Keyed{{"kami", 10000}, {"accs_stock", 7000}, {"accs_direct", 3500}}));
  // Product 1 gathers B and C: 7000 + 3500 = 10500 yuan cents, quantity 2 + 1 = 3, two orders, so
  // it ranks above product 2's 10000.
  EXPECT_EQ(keyed(week.by_product), (Keyed{{"测试邮箱", 10500}, {"会员兑换码", 10000}}));
  EXPECT_EQ(week.by_product[0].quantity, 3);
  EXPECT_EQ(week.by_product[0].orders, 2);

  // A and B merge because addresses are compared without case: 10000 + 7000 = 17000 over two
  // orders. The last order is A's, at day_start(0).
  ASSERT_EQ(week.top_buyers.size(), 2u);
  EXPECT_EQ(week.top_buyers[0].email, "Buyer@Example.com");  // as the latest order spells it
  EXPECT_EQ(week.top_buyers[0].orders, 2);
  EXPECT_EQ(week.top_buyers[0].yuan_cents, 17000);
  EXPECT_EQ(week.top_buyers[0].last_at, day_start(0));

  // Thirty days also reach D: 20500 + 5000 = 25500 over four orders.
  auto month = report_.dashboard(30);
  EXPECT_EQ(month.trend.size(), 30u);
  EXPECT_EQ(month.totals.yuan_cents, 25500);
  EXPECT_EQ(month.totals.orders, 4);

  // day() lists one shop day's sales. E, F and G on 03-10 are not sales, so A is today's only
  // entry, and 03-11 has none.
  auto yesterday = report_.day(*orders::parse_shop_day("2025-03-09"));
  ASSERT_EQ(yesterday.sales.size(), 1u);
  EXPECT_EQ(yesterday.sales[0].order_id, "B");
  EXPECT_EQ(yesterday.sales[0].quantity, 2);
  EXPECT_EQ(yesterday.totals.yuan_cents, 7000);
  auto today = report_.day(*orders::parse_shop_day("2025-03-10"));
  ASSERT_EQ(today.sales.size(), 1u);
  EXPECT_EQ(today.sales[0].order_id, "A");
  EXPECT_TRUE(report_.day(*orders::parse_shop_day("2025-03-11")).sales.empty());
}

// ---------------------------------------------------------- over HTTP ----

// The dashboard reads each range in one pass; here it is held against the
// store's query for each figure, over orders crowding the Shanghai midnights,
// in both currencies and every state, one refunded and one paid late after
// they were placed.
TEST_F(SalesReportTest, TheOnePassDashboardGivesWhatEachQueryGives) {
  // A fixed seed makes the 600 orders the same on every run.
  std::mt19937 random(11);
  const shop::PaymentMethod payments[] = {shop::PaymentMethod::wechat, shop::PaymentMethod::crypto,
                                          shop::PaymentMethod::balance};
  const char* fulfilments[] = {nullptr, "delivered", "refunded", "failed", "processing"};
  const char* emails[] = {"a@example.com", "A@Example.com", "b@example.com", "c@example.com", "D@EXAMPLE.COM",
                          "d@example.com", "e@example.com", "f@example.com", "g@example.com", "h@example.com",
                          "i@example.com", "j@example.com", "k@example.com", "l@example.com"};
  std::vector<std::string> ids, titles;
  for (int i = 0; i < 600; ++i) {
    ids.push_back("S" + std::to_string(i));
    // Up to 94 days back, so some orders fall outside even the 90-day window.
    const int days_before = static_cast<int>(random() % 95);
    // Half of them within a second of a midnight; each at its own millisecond.
    const std::int64_t at = random() % 2
                                ? day_start(days_before) + static_cast<std::int64_t>(random() % 2000) - 1000
                                : day_start(days_before) + static_cast<std::int64_t>(random() % (24 * kHour));
    const std::int64_t product = static_cast<std::int64_t>(random() % 20) + 1;
    // Product 3 was renamed half way.
    titles.push_back("商品 " + std::to_string(product) + (product == 3 && i > 300 ? " 新" : ""));
    // 0 to 6 gives a paid order, 7 or 8 one awaiting payment, 9 one timed out.
    const int roll = static_cast<int>(random() % 10);
    // created_at drops the milliseconds and adds i, and i stays below 1000, so each order has its
    // own millisecond. Braced initializers evaluate left to right, so the draws happen in a fixed
    // order.
    place(db_, {.order_id = ids.back().c_str(),
                .created_at = (at / 1000) * 1000 + i,
                .currency = random() % 2 ? "USD" : "CNY",
                .total_cents = static_cast<std::int64_t>(random() % 90'000) + 101,
                .status = roll < 7 ? store::order_status::paid
                                   : (roll < 9 ? store::order_status::awaiting_payment
                                               : store::order_status::timed_out),
                .fulfill_status = fulfilments[random() % 5],
                .payment = payments[random() % 3],
                .sourcing_mode = random() % 3 ? "pool" : "direct",
                .email = emails[random() % 14],
                .product_id = product,
                .title = titles.back().c_str(),
                .quantity = static_cast<std::int64_t>(random() % 4) + 1});
  }
  // The first update sets 'refunded' on the lowest-id order with status 1 that is not yet
  // refunded. The second gives status 1 to the lowest-id order with status 0.
  db_.write([](store::Connection& c) {
    c.exec(
        "UPDATE orders SET fulfill_status = 'refunded' WHERE id = (SELECT min(id) FROM orders WHERE status = "
        "1 "
        "AND fulfill_status IS NOT 'refunded' AND created_at >= 0)");
    c.exec("UPDATE orders SET status = 1 WHERE id = (SELECT min(id) FROM orders WHERE status = 0)");
  });
  // The rate changes after the orders are placed, and the range below uses the same 7.137, so both
  // sides must convert at the rate set when they are asked.
  stores_.settings.put(store::setting::kExchangeRate, 7.137);

  // Rendering the groups as lines of text makes a mismatch show as a readable difference.
  auto groups = [](const std::vector<store::SalesGroup>& list) {
    std::string text;
    for (const auto& g : list)
      text += g.key + " " + std::to_string(g.yuan_cents) + " " + std::to_string(g.quantity) + " " +
              std::to_string(g.orders) + "\n";
    return text;
  };
  auto buyers = [](const std::vector<store::BuyerSales>& list) {
    std::string text;
    for (const auto& b : list)
      text += b.email + " " + std::to_string(b.orders) + " " + std::to_string(b.yuan_cents) + " " +
              std::to_string(b.last_at) + "\n";
    return text;
  };
  for (int days : {7, 30, 90}) {
    SCOPED_TRACE(days);
    auto dashboard = report_.dashboard(days);
    // From the start of the oldest day in the window to the start of tomorrow; for 7 days, 03-04
    // up to 03-11.
    const store::SalesWindow range{day_start(days - 1), day_start(-1), 7.137};
    const auto& orders = stores_.orders;
    auto totals = orders.sales_totals(range);
    EXPECT_EQ(dashboard.totals.yuan_cents, totals.yuan_cents);
    EXPECT_EQ(dashboard.totals.usd_cents, totals.usd_cents);
    EXPECT_EQ(dashboard.totals.orders, totals.orders);
    EXPECT_EQ(dashboard.totals.buyers, totals.buyers);
    // Guards against both sides agreeing on an empty window.
    EXPECT_GT(totals.orders, 0);

    std::vector<store::SalesGroup> trend;
    // Only trend days with orders are kept, to compare with the per-day query. The quantity is
    // zeroed on both sides, since the trend does not carry it.
    for (const auto& day : dashboard.trend)
      if (day.orders > 0) trend.push_back({std::to_string(day.day), day.yuan_cents, 0, day.orders});
    std::vector<store::SalesGroup> by_day = orders.sales_by(store::SalesGrouping::day, range, days);
    for (auto& day : by_day) day.quantity = 0;
    EXPECT_EQ(groups(trend), groups(by_day));
    // Products are cut to kTopProducts; payment and fulfilment groups allow up to 16.
    EXPECT_EQ(groups(dashboard.by_product), groups(orders.sales_by(store::SalesGrouping::product, range,
                                                                   orders::SalesReport::kTopProducts)));
    EXPECT_EQ(groups(dashboard.by_payment),
              groups(orders.sales_by(store::SalesGrouping::payment, range, 16)));
    EXPECT_EQ(groups(dashboard.by_fulfilment),
              groups(orders.sales_by(store::SalesGrouping::fulfilment, range, 16)));
    EXPECT_EQ(buyers(dashboard.top_buyers),
              buyers(orders.top_buyers(range, orders::SalesReport::kTopBuyers)));
  }
}

constexpr const char* kStaff = "ops@example.com";

// The sandbox configuration with one staff address added, so staff_token can issue a token for it.
service::ServiceConfig with_staff() {
  service::ServiceConfig config = test::ServiceUnderTest::sandbox();
  config.staff_emails = {kStaff};
  return config;
}

class SalesProcedures : public ::testing::Test {
 protected:
  test::ServiceUnderTest service_{with_staff()};
  // Initialised from service_, which is declared first and so already running.
  std::string staff_ = service_.staff_token(kStaff);
};

TEST_F(SalesProcedures, AnswerTheConsoleWithTodaysFigures) {
  // This service runs on the real clock, so "today" is whatever day now falls on in Shanghai.
  const std::int64_t now = store::now_ms();
  place(service_.db(), {.order_id = "T1", .created_at = now, .currency = "CNY", .total_cents = 12345});
  place(service_.db(), {.order_id = "T2",
                        .created_at = now,
                        .currency = "CNY",
                        .total_cents = 500,
                        .status = store::order_status::awaiting_payment});

  // Figures come out in yuan as decimals: 12345 cents is 123.45. T2 awaits payment, so it is no
  // sale, and the average over one order equals the total.
  json dashboard = service_.query("orders.salesDashboard", Value::object({{"days", 7}}), staff_);
  ASSERT_TRUE(dashboard.contains("data")) << dashboard.dump();
  const json& overview = dashboard["data"]["overview"];
  EXPECT_EQ(overview["todayCny"], 123.45);
  EXPECT_EQ(overview["todayOrders"], 1);
  EXPECT_EQ(overview["totalOrders"], 1);
  EXPECT_EQ(overview["avgCny"], 123.45);
  EXPECT_EQ(dashboard["data"]["trend"].size(), 7u);
  // The trend's last entry is today's date.
  EXPECT_EQ(dashboard["data"]["trend"].back()["date"], orders::shop_day_text(orders::shop_day(now)));
  EXPECT_EQ(dashboard["data"]["byPayment"], json::parse(R"([{"key":"weixin","cny":123.45,"orders":1}])"));
  EXPECT_EQ(dashboard["data"]["topBuyers"][0]["email"], "buyer@example.com");

  json day = service_.query("orders.salesByDay",
                            Value::object({{"date", orders::shop_day_text(orders::shop_day(now))}}), staff_);
  ASSERT_TRUE(day.contains("data")) << day.dump();
  EXPECT_EQ(day["data"]["overview"]["cny"], 123.45);
  ASSERT_EQ(day["data"]["orders"].size(), 1u);
  EXPECT_EQ(day["data"]["orders"][0]["orderId"], "T1");
  EXPECT_EQ(day["data"]["orders"][0]["num"], 1);
}

// Each case must be refused with BAD_REQUEST: days of 14, 0, 7.5, as text or missing; dates that
// do not exist, use other separators, carry a time, are numbers or are missing; and
// adminListSessions with status "open" or limit 0.
TEST_F(SalesProcedures, RefuseDaysAndDatesTheyDoNotKnow) {
  const struct {
    const char* path;
    Value input;
  } cases[] = {
      {"orders.salesDashboard", Value::object({{"days", 14}})},
      {"orders.salesDashboard", Value::object({{"days", 0}})},
      {"orders.salesDashboard", Value::object({{"days", 7.5}})},
      {"orders.salesDashboard", Value::object({{"days", "7"}})},
      {"orders.salesDashboard", Value::object()},
      {"orders.salesByDay", Value::object({{"date", "2025-02-30"}})},
      {"orders.salesByDay", Value::object({{"date", "2025/03/10"}})},
      {"orders.salesByDay", Value::object({{"date", "2025-03-10T00:00"}})},
      {"orders.salesByDay", Value::object({{"date", 20250310}})},
      {"orders.salesByDay", Value::object()},
      {"customerService.adminListSessions", Value::object({{"status", "open"}})},
      {"customerService.adminListSessions", Value::object({{"limit", 0}})},
  };
  for (const auto& c : cases) {
    json reply = service_.query(c.path, c.input, staff_);
    SCOPED_TRACE(std::string(c.path) + " " + c.input.to_json().dump());
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_EQ(reply["error"]["data"]["code"], "BAD_REQUEST") << reply.dump();
  }
}

// "us" and "US" are counted as one country, a report without a country falls under "unknown", and
// the address is lowercased. All reports come from the loopback address 127.0.0.1.
TEST_F(SalesProcedures, OnlinePresenceGroupsTheVisitorsOfTheLastMinute) {
  test::HttpClient http;
  const json reports[] = {
      {{"visitorId", "v1"}, {"path", "/"}, {"geoCountry", "us"}, {"place", "Austin"}},
      {{"visitorId", "v2"}, {"path", "/"}, {"email", "Fan@Example.com"}, {"geoCountry", "US"}},
      {{"visitorId", "v3"}, {"path", "/"}},
  };
  for (const auto& body : reports) ASSERT_EQ(http.post_json(service_.url("/api/presence"), body).status, 200);
  // A visitor gone quiet is no longer online.
  service_.db().write([](store::Connection& c) {
    c.exec("INSERT INTO presence (visitor_id, path, last_seen_at) VALUES ('gone', '/', 0)");
  });

  json reply = service_.query("orders.onlinePresence", Value(), staff_);
  ASSERT_TRUE(reply.contains("data")) << reply.dump();
  EXPECT_EQ(reply["data"], json::parse(R"({
    "available": true, "total": 3, "loggedIn": 1, "anonymous": 2,
    "byCountry": [
      {"country": "US", "count": 2, "ips": [{"ip": "127.0.0.1", "place": "Austin", "count": 2}]},
      {"country": "unknown", "count": 1, "ips": [{"ip": "127.0.0.1", "place": null, "count": 1}]}
    ],
    "byEmail": [{"email": "fan@example.com", "count": 1}]
  })"));
}

TEST_F(SalesProcedures, TheSessionListFiltersByStatus) {
  // Opens a chat session without a staff token and returns its id.
  auto chat = [&](const char* email) {
    json made = service_.mutation(
        "customerService.ensureSession",
        Value::object(
            {{"email", email}, {"locale", "en"}, {"pageContext", Value::object({{"path", "/p/1"}})}}));
    return made["data"]["sessionId"].get<std::string>();
  };
  std::string waiting = chat("wait@example.com");
  std::string talking = chat("talk@example.com");
  // The handoff moves the first session to waiting_human; the second keeps the status it was
  // opened with.
  ASSERT_TRUE(
      service_.mutation("customerService.handoff", Value::object({{"sessionId", waiting}})).contains("data"));

  json list = service_.query("customerService.adminListSessions",
                             Value::object({{"status", "waiting_human"}, {"limit", 100}}), staff_);
  ASSERT_TRUE(list.contains("data")) << list.dump();
  ASSERT_EQ(list["data"]["items"].size(), 1u);
  const json& item = list["data"]["items"][0];
  EXPECT_EQ(item["session_id"], waiting);
  EXPECT_EQ(item["email"], "wait@example.com");
  EXPECT_EQ(item["email_verified"], false);
  EXPECT_EQ(item["status"], "waiting_human");
  EXPECT_EQ(item["locale"], "en");
  EXPECT_EQ(item["page_context"], json({{"path", "/p/1"}}));

  json all = service_.query("customerService.adminListSessions", Value::object({{"limit", 50}}), staff_);
  // Without a status filter both sessions are listed; the second session's id is printed on
  // failure.
  EXPECT_EQ(all["data"]["items"].size(), 2u) << talking;
}

}  // namespace
}  // namespace morvik
