/*
 * Registers the orders router: public orders.create, orders.byOrderId, orders.payment and
 * orders.recent, and the staff-only orders.salesDashboard, orders.salesByDay and
 * orders.onlinePresence. Each handler reads and bounds its input through input::Input. It then
 * asks the order service, a store or the shared sales report, and turns the result into a
 * structured Value through the local record builders. Order creation runs inside the idempotency
 * store. The two sales queries share one SalesReport whose clock is the order service's. The file
 * also defines mask_customer_email, which the recent-purchases ticker uses.
 */
#include <algorithm>
#include <cmath>

#include "orders/online_presence.hpp"
#include "orders/sales_report.hpp"
#include "procedures/json_fields.hpp"
#include "procedures/order_json.hpp"
#include "procedures/procedures.hpp"
#include "util/utf8.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

namespace {

// Largest product id orders.create accepts: fifteen nines, just under 1e15.
constexpr std::int64_t kMaxProductId = 999'999'999'999'999;

// Yuan cents as the dashboard's yuan amount; an average rounded to the cent.
Value yuan(std::int64_t cents) {
  return Value(shop::decimal(cents));
}
// Rounds half up for non-negative totals: 1001 cents over 2 orders gives (1001 + 1) / 2 = 501. No
// orders gives 0, so nothing is divided by zero.
Value average_yuan(std::int64_t cents, std::int64_t orders) {
  return yuan(orders > 0 ? (cents + orders / 2) / orders : 0);
}

// key_name names the member holding each group's key. Only the by-product breakdown passes
// with_quantity, so only its entries carry qty.
Value sales_groups(const std::vector<store::SalesGroup>& groups, const char* key_name, bool with_quantity) {
  Value list = Value::array();
  for (const auto& g : groups) {
    Value entry =
        Value::object({{key_name, Value(g.key)}, {"cny", yuan(g.yuan_cents)}, {"orders", Value(g.orders)}});
    if (with_quantity) entry.set("qty", Value(g.quantity));
    list.push(entry);
  }
  return list;
}

// The overview's average uses the same half-up rounding as the day detail. The trend has one entry
// per day, with the day written by shop_day_text.
Value dashboard_record(const orders::SalesDashboard& d) {
  Value overview = Value::object({{"totalCny", yuan(d.totals.yuan_cents)},
                                  {"totalUsd", Value(shop::decimal(d.totals.usd_cents))},
                                  {"totalOrders", Value(d.totals.orders)},
                                  {"avgCny", average_yuan(d.totals.yuan_cents, d.totals.orders)},
                                  {"buyers", Value(d.totals.buyers)},
                                  {"todayCny", yuan(d.today.yuan_cents)},
                                  {"todayOrders", Value(d.today.orders)},
                                  {"yestCny", yuan(d.yesterday_yuan_cents)}});
  Value trend = Value::array();
  for (const auto& day : d.trend)
    trend.push(Value::object({{"date", Value(orders::shop_day_text(day.day))},
                              {"cny", yuan(day.yuan_cents)},
                              {"orders", Value(day.orders)}}));
  Value buyers = Value::array();
  for (const auto& b : d.top_buyers)
    buyers.push(Value::object({{"email", Value(b.email)},
                               {"orders", Value(b.orders)},
                               {"cny", yuan(b.yuan_cents)},
                               {"lastAt", Value::date(b.last_at)}}));
  return Value::object({{"overview", overview},
                        {"trend", trend},
                        {"byProduct", sales_groups(d.by_product, "title", true)},
                        {"byPayment", sales_groups(d.by_payment, "key", false)},
                        {"byFulfill", sales_groups(d.by_fulfilment, "key", false)},
                        {"topBuyers", buyers}});
}

// One entry per sale of the day, plus the day's totals with the rounded average order value.
Value day_record(const orders::DaySalesDetail& d) {
  Value list = Value::array();
  for (const auto& sale : d.sales)
    list.push(Value::object({{"orderId", Value(sale.order_id)},
                             {"createdAt", Value::date(sale.created_at)},
                             {"title", Value(sale.title)},
                             {"email", Value(sale.email)},
                             {"num", Value(sale.quantity)},
                             {"cny", yuan(sale.yuan_cents)}}));
  return Value::object(
      {{"overview", Value::object({{"cny", yuan(d.totals.yuan_cents)},
                                   {"orders", Value(d.totals.orders)},
                                   {"avgCny", average_yuan(d.totals.yuan_cents, d.totals.orders)},
                                   {"buyers", Value(d.totals.buyers)}})},
       {"orders", list}});
}

// Countries nest their addresses. An address with no known place sends place as null. "available"
// is always true in this answer.
Value presence_record(const orders::OnlinePresence& p) {
  Value countries = Value::array();
  for (const auto& c : p.by_country) {
    Value ips = Value::array();
    for (const auto& a : c.addresses) {
      Value entry = Value::object({{"ip", Value(a.ip)}, {"count", Value(a.count)}});
      entry.set("place", a.place ? Value(*a.place) : Value::null());
      ips.push(entry);
    }
    countries.push(Value::object({{"country", Value(c.country)}, {"count", Value(c.count)}, {"ips", ips}}));
  }
  Value emails = Value::array();
  for (const auto& e : p.by_email)
    emails.push(Value::object({{"email", Value(e.email)}, {"count", Value(e.count)}}));
  return Value::object({{"available", Value(true)},
                        {"total", Value(p.total)},
                        {"loggedIn", Value(p.logged_in)},
                        {"anonymous", Value(p.anonymous)},
                        {"byCountry", countries},
                        {"byEmail", emails}});
}

// The order number as the front end sends it: bare text, or a whole number.
std::string order_number_of(const input::Input& in) {
  // Text is taken as it is, the empty string included. Callers reject empty and over-long numbers
  // afterwards.
  if (auto text = in.as_text()) return *text;
  // A number counts only if it is whole and below 1e15 in magnitude, so the int64 cast is exact.
  // 12345.0 gives "12345", 12.5 is refused, and -5.0 gives "-5".
  if (auto number = in.as_number(); number && std::trunc(*number) == *number && std::abs(*number) < 1e15)
    return std::to_string(static_cast<std::int64_t>(*number));
  // Booleans, objects, arrays, null and fractional numbers all end here.
  throw input::InputError("Input must be the order number as text");
}

}  // namespace

std::string mask_customer_email(std::string_view email) {
  // With no '@', find returns npos and the whole string counts as the local part.
  std::string_view local = email.substr(0, email.find('@'));
  // Code points, so a multi-byte first character is kept whole.
  std::size_t points = util::count_code_points(local);
  // An empty local part, as in "@example.org", still answers "***".
  if (points == 0) return "***";
  // Local parts of six or more code points keep two; shorter ones keep one.
  std::size_t keep = points >= 6 ? 2 : 1;
  std::size_t end = 0;
  // Counts only lead bytes, skipping 10xxxxxx continuation bytes, and stops at the lead byte of
  // code point number keep (0-based), so end is the byte length of the kept points. "alice": 'a'
  // makes seen 1, 'l' then matches keep 1, end = 1, giving "a***". A one-point local part such as
  // "a" never breaks and is kept whole.
  for (std::size_t seen = 0; end < local.size(); ++end) {
    if ((static_cast<unsigned char>(local[end]) & 0xC0) != 0x80 && seen++ == keep) break;
  }
  return std::string(local.substr(0, end)) + "***";
}

void add_orders_procedures(rpc::ProcedureRegistry& registry, orders::OrderService& orders,
                           const store::Stores& stores) {
  const store::CatalogueStore& catalogue = stores.catalogue;
  // Handlers hold orders and stores by reference, so both must outlive the registry.
  registry.mutation("orders.create", Access::Public, [&orders, &stores](const rpc::Call& call) {
    const input::Input& in = call.input;
    orders::StorefrontOrderRequest request;
    request.purchase.product_id = in.integer("product_id", 1, kMaxProductId);
    // The quantity is only bounded here, to ±1,000,000; zero and negatives pass this read.
    request.purchase.quantity = in.integer("num", -1'000'000, 1'000'000);
    request.purchase.product_type = in.optional_text("subcategory", 128);
    request.purchase.variant_external_id = in.optional_id("variantExternalId");
    request.purchase.logical_variant_id = in.optional_id("logicalVariantId");
    // A missing locale is read as "zh" before locale_of maps it.
    request.purchase.locale = shop::locale_of(in.optional_text("locale", 8).value_or("zh"));
    request.email = in.text("email", 254);
    request.payment = shop::order_payment(in.text("payment", 32));
    request.pay_currency = in.optional_text("payCurrency", 32);
    // Creation runs through stores.idempotency.once with the procedure name, the call's
    // idempotency key and the call's value as JSON. The answer is the payment JSON with order_id
    // added.
    return Value(stores.idempotency.once("orders.create", call.idempotency_key, call.value.to_json(), [&] {
      orders::PlacedOrder placed = orders.create(request);
      nlohmann::json out = placed.payment.to_json();
      out["order_id"] = placed.order_id;
      return out;
    }));
  });

  // A mutation, so every status check reaches the service; an unknown number answers null.
  registry.mutation("orders.byOrderId", Access::Public, [&orders](const rpc::Call& call) {
    std::string order_id = order_number_of(call.input);
    // Order numbers are short; anything longer cannot be one.
    if (order_id.empty() || order_id.size() > 64) return Value::null();
    auto order = orders.find(order_id);
    return order ? order_record(*order, orders.now()) : Value::null();
  });

  // The payment an unpaid order still waits for, as orders.create answered it,
  // with the time left; null once it is paid, timed out or unknown.
  registry.mutation("orders.payment", Access::Public, [&orders, &stores](const rpc::Call& call) {
    std::string order_id = order_number_of(call.input);
    if (order_id.empty() || order_id.size() > 64) return Value::null();
    auto order = orders.find(order_id);
    const std::int64_t now = orders.now();
    // Only an order still awaiting payment at this moment gets details; paid, timed-out and
    // unknown orders answer null.
    if (!order || order->status_at(now) != store::order_status::awaiting_payment) return Value::null();
    auto stored = stores.orders.payment_details(order_id);
    if (!stored) return Value::null();
    // Parsed without exceptions. Malformed stored text gives a discarded value, which fails the
    // object check and answers null.
    nlohmann::json details = nlohmann::json::parse(*stored, nullptr, false);
    if (!details.is_object()) return Value::null();
    // Whole seconds left, truncated toward zero: 90,500 ms left gives 90.
    const std::int64_t remaining = (order->expires_at - now) / 1000;
    // These three members overwrite any of the same name in the stored details.
    details["remaining_seconds"] = remaining;
    details["order_id"] = order->order_id;
    details["payment"] = shop::order_payment_name(order->payment);
    return Value(details);
  });

  registry.query("orders.recent", Access::Public, [&catalogue](const rpc::Call& call) {
    auto wanted = call.input.as_number();
    // !(x >= 0) also refuses NaN, which a plain x < 0 test would let through.
    if (!wanted || !(*wanted >= 0)) throw input::InputError("Expected how many purchases to list");
    // Capped at 50 and truncated: 3.7 lists 3 purchases, 0 lists none.
    auto limit = static_cast<std::int64_t>(std::min(*wanted, 50.0));
    Value list = Value::array();
    for (const auto& p : catalogue.recent_purchases(limit)) {
      Value entry = Value::object({{"num", Value(p.quantity)}});
      // A purchase without an email, or with an empty one, carries no email member at all.
      if (p.email && !p.email->empty()) entry.set("email", Value(mask_customer_email(*p.email)));
      Value product = Value::object({{"title", p.title}});
      put_optional(product, "title_en", p.title_en);
      entry.set("product", product);
      list.push(entry);
    }
    return list;
  });

  // `orders` names the order service in here; the namespace needs its full name.
  auto sales = std::make_shared<morvik::orders::SalesReport>(stores.orders, stores.settings,
                                                             [&orders] { return orders.now(); });

  registry.query("orders.salesDashboard", Access::Staff, [sales](const rpc::Call& call) {
    // Read within 7–90 first; the next line narrows it to exactly 7, 30 or 90.
    std::int64_t days = call.input.integer("days", 7, 90);
    if (days != 7 && days != 30 && days != 90) throw input::InputError("days must be 7, 30 or 90");
    return dashboard_record(sales->dashboard(static_cast<int>(days)));
  });

  registry.query("orders.salesByDay", Access::Staff, [sales](const rpc::Call& call) {
    // At most ten characters are read. parse_shop_day decides whether they name a calendar date.
    auto day = morvik::orders::parse_shop_day(call.input.text("date", 10));
    if (!day) throw input::InputError("date must be a calendar date written YYYY-MM-DD");
    return day_record(sales->day(*day));
  });

  registry.query("orders.onlinePresence", Access::Staff, [&orders, &stores](const rpc::Call&) {
    // Computed afresh on each call from the presence store at the service's current time.
    return presence_record(morvik::orders::online_presence(stores.presence, orders.now()));
  });
}

}  // namespace morvik::procedures
