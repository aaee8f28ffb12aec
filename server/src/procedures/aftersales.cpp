/*
 * Registers the three staff-only after-sales queries: a paged order list, a reconcile list with
 * optional totals, and one direct order's supplier-procurement detail. Each handler reads its
 * filters from the call input, asks AfterSales for the data, and maps each row into a console
 * object; absent optional fields are sent as explicit nulls, so every key is always present.
 * Paging uses a cursor: when a page has more rows, nextCursor is the last row's id as text, and
 * the next call sends it back as beforeId or cursor. The order list reads the clock and the
 * exchange rate once per call, so all rows are judged against the same instant and rate.
 */
#include "aftersales/after_sales.hpp"
#include "orders/sales_report.hpp"
#include "procedures/json_fields.hpp"
#include "procedures/procedures.hpp"
#include "shop/money.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

namespace {

// An absent text becomes JSON null rather than a missing key, so the console can rely on the key
// being there.
Value optional_text(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value::null();
}

// Stored status as the console reads it; a paid order whose credentials went
// out reads as delivered (3).
int console_status(const store::Order& order, std::int64_t now) {
  // The order's status as of `now`; the only change made to it is the delivered override below.
  int status = order.status_at(now);
  // Only a paid order with a non-empty credentials string is promoted; an empty string leaves it
  // reading as paid.
  if (status == store::order_status::paid && order.credentials && !order.credentials->empty()) return 3;
  return status;
}

// `rate` converts dollar orders into yuan for the price column, and `now` fixes the instant used
// for status.
Value order_row(const aftersales::AdminOrder& row, double rate, std::int64_t now) {
  const store::Order& o = row.order;
  // USD orders show their price converted to yuan and their dollar total in paymentUsd. Any other
  // currency shows the stored total as the price and 0 in paymentUsd.
  const bool in_dollars = o.currency == "USD";
  Value records = Value::array();
  for (const auto& r : row.records) {
    Value record = Value::object({{"id", Value(r.id)},
                                  {"status", Value(r.status)},
                                  {"num", Value(r.num)},
                                  {"source", Value(r.source)},
                                  {"created_at", Value::date(r.created_at)},
                                  {"operator", Value(r.operator_email)}});
    // These record fields may be absent and go out as null through optional_text.
    record.set("reissue_order_id", optional_text(r.reissue_order_id));
    record.set("accs_note", optional_text(r.accs_note));
    record.set("note", optional_text(r.note));
    record.set("error", optional_text(r.error));
    record.set("kami", optional_text(r.kami));
    records.push(record);
  }
  Value out = Value::object(
      {{"id", Value(o.id)},
       {"orderId", Value(o.order_id)},
       {"email", Value(o.email)},
       {"productTitle", Value(o.title)},
       {"num", Value(o.quantity)},
       {"price", Value(shop::decimal(in_dollars ? shop::yuan_cents(o.total_cents, rate) : o.total_cents))},
       {"paymentUsd", Value(in_dollars ? shop::decimal(o.total_cents) : 0.0)},
       {"status", Value(console_status(o, now))},
       {"createdAt", Value::date(o.created_at)},
       {"isAccs", Value(o.sourcing_mode == "direct")},
       {"refundDue", Value(o.refund_due)},
       {"records", records}});
  out.set("subcategory", optional_text(o.product_type));
  out.set("fulfillStatus", optional_text(o.fulfill_status));
  return out;
}

// Trims spaces and tabs, but not newlines, from both ends. Text that is empty after trimming
// counts as no filter: "  ab " becomes "ab", and "   " finds no first character, becomes "", and
// is then reset.
std::optional<std::string> filter_text(const input::Input& in, const char* name, std::size_t max) {
  auto text = in.optional_text(name, max);
  if (text) {
    auto first = text->find_first_not_of(" \t");
    auto last = text->find_last_not_of(" \t");
    text = first == std::string::npos ? "" : text->substr(first, last - first + 1);
    if (text->empty()) text.reset();
  }
  return text;
}

// The length limit of 10 is exactly a YYYY-MM-DD date. A `days_after` of 1 yields the start of the
// following shop day instead of the named day.
std::optional<std::int64_t> day_bound(const input::Input& in, const char* name, int days_after) {
  auto text = filter_text(in, name, 10);
  if (!text) return std::nullopt;
  auto day = orders::parse_shop_day(*text);
  // A date that is present but malformed is refused with an input error instead of being ignored.
  if (!day) throw input::InputError(std::string(name) + " must be a date written YYYY-MM-DD");
  return orders::shop_day_start(*day + days_after);
}

}  // namespace

void add_aftersales_procedures(rpc::ProcedureRegistry& registry, aftersales::AfterSales& after_sales,
                               std::function<std::int64_t()> clock) {
  registry.query("orders.adminOrderList", Access::Staff, [&after_sales, clock](const rpc::Call& call) {
    const input::Input& in = call.input;
    aftersales::OrderFilter filter;
    // Each text filter passes through filter_text, so whitespace-only values narrow nothing.
    filter.email = filter_text(in, "email", 254);
    filter.order_id = filter_text(in, "orderId", 64);
    filter.category = filter_text(in, "category", 128);
    filter.subcategory = filter_text(in, "subcategory", 128);
    filter.refund_due = in.optional_boolean("refundDue").value_or(false);
    // Limit must be between 1 and 100 and defaults to 20 when omitted.
    filter.limit = static_cast<int>(in.optional_integer("limit", 1, 100).value_or(20));
    filter.before_id = in.optional_cursor("beforeId");
    auto page = after_sales.orders(filter);
    const double rate = after_sales.exchange_rate();
    const std::int64_t now = clock();
    Value rows = Value::array();
    for (const auto& row : page.rows) rows.push(order_row(row, rate, now));
    Value out = Value::object({{"rows", rows}, {"hasMore", Value(page.has_more)}});
    // The cursor is the id of the page's last order, as text; it is null when no more rows follow.
    out.set("nextCursor", page.has_more ? Value(std::to_string(page.rows.back().order.id)) : Value::null());
    return out;
  });

  registry.query("reconcile.list", Access::Staff, [&after_sales](const rpc::Call& call) {
    const input::Input& in = call.input;
    aftersales::ReconcileFilter filter;
    filter.channel = filter_text(in, "channel", 32);
    filter.fulfill_status = filter_text(in, "fulfillStatus", 32);
    // "from" starts at the start of its day and "to" at the start of the day after it. A range of
    // 2024-03-01 to 2024-03-01 therefore spans that whole day.
    filter.from = day_bound(in, "from", 0);
    filter.to = day_bound(in, "to", 1);
    filter.limit = static_cast<int>(in.optional_integer("limit", 1, 100).value_or(20));
    // This query reads its cursor from "cursor", while the order list uses "beforeId".
    filter.before_id = in.optional_cursor("cursor");
    auto page = after_sales.reconcile(filter);
    Value rows = Value::array();
    for (const auto& r : page.rows) {
      Value row = Value::object({{"id", Value(r.id)},
                                 {"orderId", Value(r.order_id)},
                                 {"email", Value(r.email)},
                                 {"productTitle", Value(r.title)},
                                 {"num", Value(r.quantity)},
                                 {"paymentType", Value(r.payment_key)},
                                 {"sellUsd", Value(shop::decimal(r.sell_usd_cents))},
                                 {"createdAt", Value::date(r.created_at)}});
      row.set("fulfillStatus", optional_text(r.fulfill_status));
      // When the cost is unknown, costUsd and profitUsd are both null. Otherwise profit is sell
      // minus cost in cents before conversion: 1500 sell and 1200 cost give 300, sent through
      // shop::decimal.
      row.set("costUsd", r.cost_usd_cents ? Value(shop::decimal(*r.cost_usd_cents)) : Value::null());
      row.set("profitUsd",
              r.cost_usd_cents ? Value(shop::decimal(r.sell_usd_cents - *r.cost_usd_cents)) : Value::null());
      row.set("accsPlatformOrder", optional_text(r.supplier_order_no));
      rows.push(row);
    }
    Value out = Value::object({{"rows", rows}, {"hasMore", Value(page.has_more)}});
    out.set("nextCursor", page.has_more ? Value(std::to_string(page.rows.back().id)) : Value::null());
    // The summary is added only when the page carries one, and its profit total is derived the
    // same way as each row's.
    if (page.summary)
      out.set("summary",
              Value::object({{"orderCount", Value(page.summary->orders)},
                             {"sellTotal", Value(shop::decimal(page.summary->sell_usd_cents))},
                             {"costTotal", Value(shop::decimal(page.summary->cost_usd_cents))},
                             {"profitTotal", Value(shop::decimal(page.summary->sell_usd_cents -
                                                                 page.summary->cost_usd_cents))}}));
    return out;
  });

  registry.query("reconcile.detail", Access::Staff, [&after_sales](const rpc::Call& call) {
    // orderId must be a whole number from 1 upward. When nothing comes back, the caller gets an
    // input error.
    auto detail = after_sales.reconcile_detail(call.input.integer("orderId", 1, INT64_MAX));
    if (!detail) throw input::InputError("No direct order has this id");
    Value snapshot = Value::object();
    snapshot.set("costUsd", detail->snapshot_cost_cents ? Value(shop::decimal(*detail->snapshot_cost_cents))
                                                        : Value::null());
    snapshot.set("supplierOrderNo", optional_text(detail->snapshot_supplier_order_no));
    Value list = Value::array();
    for (const auto& p : detail->procurements) {
      // linkType tells whether this procurement was matched through the order's snapshot or live.
      Value entry = Value::object({{"id", Value(p.id)},
                                   {"linkType", Value(p.by_snapshot ? "snapshot" : "live")},
                                   {"accsOrderId", Value(p.supplier_order_no)},
                                   {"quantity", Value(p.quantity)},
                                   {"unitPrice", Value(shop::decimal(p.unit_price_cents))},
                                   {"totalPrice", Value(shop::decimal(p.total_cents))},
                                   {"paidNetwork", Value(p.paid_network)},
                                   {"status", Value(p.status)}});
      // The supplier account is nested only when an email is known; balance and status inside it
      // may still be null, and with no email the whole account is null.
      if (p.account_email) {
        Value account = Value::object({{"email", Value(*p.account_email)}});
        account.set("balance",
                    p.account_balance_cents ? Value(shop::decimal(*p.account_balance_cents)) : Value::null());
        account.set("status", p.account_status ? Value(*p.account_status) : Value::null());
        entry.set("account", account);
      } else {
        entry.set("account", Value::null());
      }
      entry.set("partnerId", optional_text(p.partner_id));
      entry.set("deliveredAt", p.delivered_at ? Value::date(*p.delivered_at) : Value::null());
      entry.set("cryptoCurrency", optional_text(p.crypto_currency));
      entry.set("cryptoAmount", optional_text(p.crypto_amount));
      list.push(entry);
    }
    return Value::object({{"snapshot", snapshot}, {"supplierOrders", list}});
  });
}

}  // namespace morvik::procedures
