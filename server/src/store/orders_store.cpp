/*
 * Keeps shop orders and supplier orders in SQLite and derives the dashboard's sales figures from
 * them. Functions that take a Connection run inside the caller's transaction; the others open
 * their own read or write on the Database. Every sales query starts from one shared CTE of paid,
 * unrefunded orders in a time window. prepare_sales glues each caller's SELECT onto that CTE and
 * binds the window, the rate and the stored payment names. sales_overview reads the CTE once and
 * groups in memory, so all of its figures come from a single read. expire_due moves unpaid orders
 * past their deadline to status 2 and gives back the credentials and direct stock they held.
 */
#include "store/orders_store.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "store/catalogue_store.hpp"

namespace morvik::store {

namespace {

// Column order here fixes the indexes read_order reads by, 0 to 28; adding or moving a column
// means shifting every index after it.
constexpr const char* kOrderColumns =
    "id, order_id, product_id, product_type, variant_external_id, logical_variant_id, variant_id, title, "
    "title_en, "
    "pay_type, quantity, email, locale, currency, unit_price_cents, total_cents, payment, pay_currency, "
    "sourcing_mode, "
    "pool_key, status, credentials, fulfill_status, refund_due, balance_customer_id, created_at, expires_at, "
    "paid_at, "
    "fulfilled_at";

// The sales of a window (?1 from, ?2 to, ?3 the rate), keyed the way the
// dashboard names payment methods (?4..?6 the stored names) and fulfilment.
// Yuan-priced products are the domestic credential pool ("kami"); dollar
// products are supplier accounts, from stock or bought directly.
const std::string kSales = R"sql(
  WITH sale AS (
    SELECT id, order_id, created_at, product_id, title, email, quantity,
      CASE payment WHEN ?4 THEN 'weixin' WHEN ?5 THEN 'nowpayments' WHEN ?6 THEN 'balance'
        ELSE 'unknown' END AS payment_key,
      CASE WHEN sourcing_mode = 'direct' THEN 'accs_direct' WHEN currency = 'USD' THEN 'accs_stock'
        ELSE 'kami' END AS fulfilment_key,
      CASE currency WHEN 'USD' THEN CAST(round(total_cents * ?3) AS INTEGER) ELSE total_cents END
        AS yuan_cents,
      CASE currency WHEN 'CNY' THEN CAST(round(total_cents / ?3) AS INTEGER) ELSE total_cents END
        AS usd_cents
    FROM orders
    WHERE status = 1 AND fulfill_status IS NOT 'refunded' AND created_at >= ?1 AND created_at < ?2)
)sql";

// The CTE uses ?1 to ?6, so an appended SELECT must start at ?7 for its own parameters, as the
// LIMIT in sales_by, top_buyers and sales does. Amounts convert with ?3: at a rate of 7.2, a USD
// order of 1000 cents counts as 7200 yuan cents, and a CNY order of 7200 cents as 1000 usd cents.
// Only status 1 is counted, and `IS NOT 'refunded'` keeps orders whose fulfill_status is NULL. The
// window is half-open, from inclusive and to exclusive.
Statement prepare_sales(Connection& c, const std::string& select, const SalesWindow& window) {
  auto stmt = c.prepare((kSales + select).c_str());
  stmt.bind(1, window.from).bind(2, window.to).bind(3, window.rate);
  stmt.bind(4, shop::order_payment_name(shop::PaymentMethod::wechat));
  stmt.bind(5, shop::order_payment_name(shop::PaymentMethod::crypto));
  stmt.bind(6, shop::order_payment_name(shop::PaymentMethod::balance));
  return stmt;
}

// An unknown stored payment name reads as wechat rather than failing, so one odd row does not
// break a whole listing.
Order read_order(const Statement& s) {
  Order o;
  o.id = s.integer(0);
  o.order_id = s.text(1);
  o.product_id = s.integer(2);
  o.product_type = s.optional_text(3);
  o.variant_external_id = s.optional_text(4);
  o.logical_variant_id = s.optional_text(5);
  o.variant_id = s.optional_integer(6);
  o.title = s.text(7);
  o.title_en = s.optional_text(8);
  o.pay_type = s.optional_text(9);
  o.quantity = s.integer(10);
  o.email = s.text(11);
  o.locale = shop::locale_of(s.text(12));
  o.currency = s.text(13);
  o.unit_price_cents = s.integer(14);
  o.total_cents = s.integer(15);
  o.payment = shop::order_payment(s.text(16)).value_or(shop::PaymentMethod::wechat);
  o.pay_currency = s.optional_text(17);
  o.sourcing_mode = s.text(18);
  o.pool_key = s.optional_text(19);
  o.status = static_cast<int>(s.integer(20));
  o.credentials = s.optional_text(21);
  o.fulfill_status = s.optional_text(22);
  o.refund_due = s.integer(23) != 0;
  o.balance_customer_id = s.optional_integer(24);
  o.created_at = s.integer(25);
  o.expires_at = s.integer(26);
  o.paid_at = s.optional_integer(27);
  o.fulfilled_at = s.optional_integer(28);
  return o;
}

// The statements are cached by their text's address, so each query is one
// constant string built once.
const std::string& select_by_order_id() {
  // Built once on first use, so every call hands prepare the same text and reuses the one cached
  // statement.
  static const std::string sql = std::string("SELECT ") + kOrderColumns + " FROM orders WHERE order_id = ?1";
  return sql;
}
const std::string& select_of_email() {
  static const std::string sql = std::string("SELECT ") + kOrderColumns +
                                 " FROM orders WHERE email = ?1 AND id < ?2 ORDER BY id DESC LIMIT ?3";
  return sql;
}

SupplierOrder read_supplier_order(const Statement& s) {
  return SupplierOrder{s.text(0), s.integer(1), s.text(2), s.integer(3), s.text(4),
                       s.text(5), s.integer(6), s.text(7), s.integer(8)};
}

}  // namespace

void OrdersStore::insert(Connection& c, const Order& o) {
  c.prepare(
       "INSERT INTO orders (order_id, product_id, product_type, variant_external_id, logical_variant_id, "
       "variant_id, "
       "title, title_en, pay_type, quantity, email, locale, currency, unit_price_cents, total_cents, "
       "payment, "
       "pay_currency, sourcing_mode, pool_key, status, credentials, fulfill_status, refund_due, "
       "balance_customer_id, "
       "created_at, expires_at, paid_at, fulfilled_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
       "?12, "
       "?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28)")
      .bind(1, o.order_id)
      .bind(2, o.product_id)
      .bind(3, o.product_type)
      .bind(4, o.variant_external_id)
      .bind(5, o.logical_variant_id)
      .bind(6, o.variant_id)
      .bind(7, o.title)
      .bind(8, o.title_en)
      .bind(9, o.pay_type)
      .bind(10, o.quantity)
      .bind(11, o.email)
      .bind(12, shop::locale_name(o.locale))
      .bind(13, o.currency)
      .bind(14, o.unit_price_cents)
      .bind(15, o.total_cents)
      .bind(16, shop::order_payment_name(o.payment))
      .bind(17, o.pay_currency)
      .bind(18, o.sourcing_mode)
      .bind(19, o.pool_key)
      .bind(20, o.status)
      .bind(21, o.credentials)
      .bind(22, o.fulfill_status)
      .bind(23, o.refund_due ? 1 : 0)
      .bind(24, o.balance_customer_id)
      .bind(25, o.created_at)
      .bind(26, o.expires_at)
      .bind(27, o.paid_at)
      .bind(28, o.fulfilled_at)
      .run();
}

std::optional<Order> OrdersStore::find(Connection& c, std::string_view order_id) {
  auto stmt = c.prepare(select_by_order_id().c_str());
  stmt.bind(1, order_id);
  if (!stmt.step()) return std::nullopt;
  return read_order(stmt);
}

// Only an order that is still unpaid (0) or expired (2) turns paid. changes() is 1 just for the
// call that made the change, so a repeated notice for an order already paid returns false and
// changes nothing.
bool OrdersStore::mark_paid(Connection& c, std::string_view order_id, std::int64_t now) {
  c.prepare("UPDATE orders SET status = 1, paid_at = ?2 WHERE order_id = ?1 AND status IN (0, 2)")
      .bind(1, order_id)
      .bind(2, now)
      .run();
  return c.changes() == 1;
}

void OrdersStore::mark_stock_held(Connection& c, std::string_view order_id) {
  c.prepare("UPDATE orders SET stock_held = 1 WHERE order_id = ?1").bind(1, order_id).run();
}

void OrdersStore::remove_unpaid(Connection& c, std::string_view order_id) {
  // The status check keeps a paid order from being deleted even if it is named here.
  c.prepare("DELETE FROM orders WHERE order_id = ?1 AND status = 0").bind(1, order_id).run();
}

// A missing order reads as holding no stock.
bool OrdersStore::holds_stock(Connection& c, std::string_view order_id) {
  auto stmt = c.prepare("SELECT stock_held FROM orders WHERE order_id = ?1");
  stmt.bind(1, order_id);
  return stmt.step() && stmt.integer(0) != 0;
}

void OrdersStore::set_fulfilment(Connection& c, std::string_view order_id,
                                 std::optional<std::string_view> credentials,
                                 std::optional<std::string_view> fulfill_status, bool refund_due,
                                 std::int64_t now) {
  // fulfilled_at stays NULL while the status is 'processing'; any other status, NULL included
  // (NULL = 'processing' is not true), stamps it with now.
  c.prepare(
       "UPDATE orders SET credentials = ?2, fulfill_status = ?3, refund_due = ?4, "
       "fulfilled_at = CASE WHEN ?3 = 'processing' THEN NULL ELSE ?5 END WHERE order_id = ?1")
      .bind(1, order_id)
      .bind(2, credentials)
      .bind(3, fulfill_status)
      .bind(4, refund_due ? 1 : 0)
      .bind(5, now)
      .run();
}

void OrdersStore::save_payment_details(Connection& c, std::string_view order_id, std::string_view details) {
  c.prepare("INSERT OR REPLACE INTO order_payments (order_id, details) VALUES (?1, ?2)")
      .bind(1, order_id)
      .bind(2, details)
      .run();
}

std::optional<std::string> OrdersStore::payment_details(Connection& c, std::string_view order_id) {
  auto stmt = c.prepare("SELECT details FROM order_payments WHERE order_id = ?1");
  stmt.bind(1, order_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

std::optional<std::string> OrdersStore::payment_details(std::string_view order_id) const {
  return db_.read([&](Connection& c) { return payment_details(c, order_id); });
}

void OrdersStore::record_supplier_delivery(Connection& c, std::string_view order_id,
                                           std::string_view credentials, std::int64_t now) {
  // Sets paid and delivered in one statement whatever the order's current status.
  c.prepare(
       "UPDATE orders SET status = 1, paid_at = ?3, credentials = ?2, fulfill_status = 'delivered', "
       "fulfilled_at = ?3 WHERE order_id = ?1")
      .bind(1, order_id)
      .bind(2, credentials)
      .bind(3, now)
      .run();
}

void OrdersStore::insert_supplier_order(Connection& c, const SupplierOrder& o) {
  c.prepare(
       "INSERT INTO supplier_orders (order_id, item_id, title, quantity, email, payment_system, "
       "amount_cents, "
       "status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
      .bind(1, o.order_id)
      .bind(2, o.item_id)
      .bind(3, o.title)
      .bind(4, o.quantity)
      .bind(5, o.email)
      .bind(6, o.payment_system)
      .bind(7, o.amount_cents)
      .bind(8, o.status)
      .bind(9, o.created_at)
      .run();
}

std::optional<SupplierOrder> OrdersStore::find_supplier_order(Connection& c, std::string_view order_id) {
  auto stmt = c.prepare(
      "SELECT order_id, item_id, title, quantity, email, payment_system, amount_cents, status, created_at "
      "FROM supplier_orders WHERE order_id = ?1");
  stmt.bind(1, order_id);
  if (!stmt.step()) return std::nullopt;
  return read_supplier_order(stmt);
}

// Only a 'pending' supplier order becomes 'delivered'; as with mark_paid, true means this call
// made the change.
bool OrdersStore::mark_supplier_order_paid(Connection& c, std::string_view order_id, std::int64_t now) {
  c.prepare(
       "UPDATE supplier_orders SET status = 'delivered', paid_at = ?2 WHERE order_id = ?1 AND status = "
       "'pending'")
      .bind(1, order_id)
      .bind(2, now)
      .run();
  return c.changes() == 1;
}

std::optional<Order> OrdersStore::find(std::string_view order_id) const {
  return db_.read([&](Connection& c) { return find(c, order_id); });
}

std::optional<SupplierOrder> OrdersStore::find_supplier_order(std::string_view order_id) const {
  return db_.read([&](Connection& c) { return find_supplier_order(c, order_id); });
}

std::vector<Order> OrdersStore::orders_of_email(std::string_view email, int limit,
                                                std::optional<std::int64_t> before_id) const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(select_of_email().c_str());
    // With no before_id, INT64_MAX lets the first page start from the newest order.
    stmt.bind(1, email).bind(2, before_id.value_or(INT64_MAX)).bind(3, limit);
    std::vector<Order> list;
    while (stmt.step()) list.push_back(read_order(stmt));
    return list;
  });
}

std::vector<std::string> OrdersStore::processing_order_ids() const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare("SELECT order_id FROM orders WHERE fulfill_status = 'processing' ORDER BY id");
    std::vector<std::string> ids;
    while (stmt.step()) ids.push_back(stmt.text(0));
    return ids;
  });
}

SalesTotals OrdersStore::sales_totals(const SalesWindow& window) const {
  return db_.read([&](Connection& c) {
    // email keeps its NOCASE collation through the CTE: one buyer however spelt.
    auto stmt = prepare_sales(
        c,
        "SELECT coalesce(sum(yuan_cents), 0), coalesce(sum(usd_cents), 0), count(*), count(DISTINCT email) "
        "FROM sale",
        window);
    // An aggregate without GROUP BY always yields one row; coalesce turns the sums of an empty
    // window into 0 instead of NULL.
    stmt.step();
    return SalesTotals{stmt.integer(0), stmt.integer(1), stmt.integer(2), stmt.integer(3)};
  });
}

std::vector<SalesGroup> OrdersStore::sales_by(SalesGrouping grouping, const SalesWindow& window,
                                              int limit) const {
  // Shifts the epoch milliseconds by kShanghaiOffsetMs before the integer division by kDayMs, so a
  // day number counts local days and midnight falls where the local clock has it.
  const std::string day =
      "(created_at + " + std::to_string(kShanghaiOffsetMs) + ") / " + std::to_string(kDayMs);
  const std::string totals = ", sum(yuan_cents), sum(quantity), count(*) FROM sale ";
  std::string select;
  switch (grouping) {
    case SalesGrouping::day:
      // Day rows come in ascending day order, and only days with sales appear; gaps are not
      // filled.
      select = "SELECT CAST(" + day + " AS TEXT)" + totals + "GROUP BY " + day + " ORDER BY " + day;
      break;
    case SalesGrouping::product:
      // With max(id), the bare title is the latest order's: a renamed product stays one row.
      select =
          "SELECT title, sum(yuan_cents), sum(quantity), count(*), max(id) FROM sale "
          "GROUP BY product_id ORDER BY 2 DESC, 1";
      break;
    case SalesGrouping::payment:
      // Ties on the yuan sum fall back to the key, so the order is stable from one call to the
      // next.
      select = "SELECT payment_key" + totals + "GROUP BY payment_key ORDER BY 2 DESC, 1";
      break;
    case SalesGrouping::fulfilment:
      select = "SELECT fulfilment_key" + totals + "GROUP BY fulfilment_key ORDER BY 2 DESC, 1";
      break;
  }
  return db_.read([&](Connection& c) {
    auto stmt = prepare_sales(c, select + " LIMIT ?7", window);
    stmt.bind(7, limit);
    std::vector<SalesGroup> groups;
    while (stmt.step()) groups.push_back({stmt.text(0), stmt.integer(1), stmt.integer(2), stmt.integer(3)});
    return groups;
  });
}

std::vector<BuyerSales> OrdersStore::top_buyers(const SalesWindow& window, int limit) const {
  return db_.read([&](Connection& c) {
    // With max(created_at), the bare email is the latest order's spelling.
    auto stmt = prepare_sales(c,
                              "SELECT email, count(*), sum(yuan_cents), max(created_at) FROM sale "
                              "GROUP BY email ORDER BY 3 DESC, 4 DESC LIMIT ?7",
                              window);
    stmt.bind(7, limit);
    std::vector<BuyerSales> buyers;
    while (stmt.step()) buyers.push_back({stmt.text(0), stmt.integer(1), stmt.integer(2), stmt.integer(3)});
    return buyers;
  });
}

namespace {

struct Group {
  SalesGroup figures;
  // Starts at 0, so the first row seen for a product always sets its title.
  std::int64_t latest_id = 0;  // products: the title is the latest order's
};

void add_to(Group& group, std::int64_t yuan_cents, std::int64_t quantity) {
  group.figures.yuan_cents += yuan_cents;
  group.figures.quantity += quantity;
  ++group.figures.orders;
}

// Largest yuan amount first, then by key (as ORDER BY 2 DESC, 1 sorts them);
// at most `limit`.
template <typename Key>
std::vector<SalesGroup> ranked(std::map<Key, Group>& groups, std::size_t limit) {
  std::vector<SalesGroup> list;
  for (auto& [key, group] : groups) list.push_back(std::move(group.figures));
  auto before = [](const SalesGroup& a, const SalesGroup& b) {
    return a.yuan_cents != b.yuan_cents ? a.yuan_cents > b.yuan_cents : a.key < b.key;
  };
  limit = std::min(limit, list.size());
  std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(limit), list.end(), before);
  list.resize(limit);
  return list;
}

Group& keyed(std::map<std::string, Group>& groups, std::string key) {
  Group& group = groups[key];
  // A group that has no orders yet is new, so the key is set once, when the group is first made.
  if (group.figures.orders == 0) group.figures.key = std::move(key);
  return group;
}

// The email column compares NOCASE: ASCII letters fold, nothing else does.
std::string nocase_key(std::string email) {
  for (char& c : email)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return email;
}

}  // namespace

SalesOverview OrdersStore::sales_overview(const SalesWindow& window, int top_products, int top_buyers) const {
  // std::map keeps days ascending, which gives by_day the same order as the SQL version.
  std::map<std::int64_t, Group> days;
  std::map<std::int64_t, Group> products;
  std::map<std::string, Group> payments, fulfilments;
  std::unordered_map<std::string, BuyerSales> buyers;
  SalesOverview out;
  db_.read([&](Connection& c) {
    auto stmt = prepare_sales(c,
                              "SELECT id, created_at, product_id, title, email, quantity, payment_key, "
                              "fulfilment_key, yuan_cents, usd_cents FROM sale",
                              window);
    while (stmt.step()) {
      const std::int64_t id = stmt.integer(0), created_at = stmt.integer(1), quantity = stmt.integer(5);
      const std::int64_t yuan = stmt.integer(8);
      out.totals.yuan_cents += yuan;
      out.totals.usd_cents += stmt.integer(9);
      ++out.totals.orders;
      // Day numbers use the same formula as sales_by, so both paths put an order on the same day.
      add_to(days[(created_at + kShanghaiOffsetMs) / kDayMs], yuan, quantity);
      Group& product = products[stmt.integer(2)];
      add_to(product, yuan, quantity);
      // The highest id in a product group is its latest order, so the product shows its newest
      // title, as max(id) does in SQL.
      if (id > product.latest_id) {
        product.latest_id = id;
        product.figures.key = stmt.text(3);
      }
      add_to(keyed(payments, stmt.text(6)), yuan, quantity);
      add_to(keyed(fulfilments, stmt.text(7)), yuan, quantity);
      std::string email = stmt.text(4);
      // Buyers group under the ASCII-lowercased address, matching NOCASE: Ann@x and ann@x are one
      // buyer, with orders and yuan added together.
      BuyerSales& buyer = buyers[nocase_key(email)];
      ++buyer.orders;
      buyer.yuan_cents += yuan;
      // A buyer shows the spelling of their latest order. On equal times the earlier-read row
      // keeps it, because the test is strict.
      if (buyer.orders == 1 || created_at > buyer.last_at) {
        buyer.last_at = created_at;
        buyer.email = std::move(email);
      }
    }
  });
  out.totals.buyers = static_cast<std::int64_t>(buyers.size());
  for (auto& [day, group] : days) {
    group.figures.key = std::to_string(day);
    out.by_day.push_back(std::move(group.figures));
  }
  out.by_product = ranked(products, static_cast<std::size_t>(top_products));
  // All payment and fulfilment groups are kept; only products and buyers are cut to a top count.
  out.by_payment = ranked(payments, payments.size());
  out.by_fulfilment = ranked(fulfilments, fulfilments.size());
  std::vector<BuyerSales> buyer_list;
  buyer_list.reserve(buyers.size());
  for (auto& [key, buyer] : buyers) buyer_list.push_back(std::move(buyer));
  // Same order as top_buyers in SQL: yuan spent descending, then the latest order first.
  auto richer = [](const BuyerSales& a, const BuyerSales& b) {
    return a.yuan_cents != b.yuan_cents ? a.yuan_cents > b.yuan_cents : a.last_at > b.last_at;
  };
  const std::size_t shown = std::min(buyer_list.size(), static_cast<std::size_t>(top_buyers));
  std::partial_sort(buyer_list.begin(), buyer_list.begin() + static_cast<std::ptrdiff_t>(shown),
                    buyer_list.end(), richer);
  buyer_list.resize(shown);
  out.top_buyers = std::move(buyer_list);
  return out;
}

std::vector<Sale> OrdersStore::sales(const SalesWindow& window, int limit) const {
  return db_.read([&](Connection& c) {
    auto stmt = prepare_sales(c,
                              "SELECT order_id, title, email, created_at, quantity, yuan_cents FROM sale "
                              "ORDER BY created_at, id LIMIT ?7",
                              window);
    stmt.bind(7, limit);
    std::vector<Sale> list;
    while (stmt.step())
      list.push_back(
          {stmt.text(0), stmt.text(1), stmt.text(2), stmt.integer(3), stmt.integer(4), stmt.integer(5)});
    return list;
  });
}

int OrdersStore::expire_due(std::int64_t now) {
  return db_.write([&](Connection& c) {
    struct Held {
      std::string order_id;
      std::optional<std::int64_t> direct_variant;
      std::int64_t quantity;
    };
    std::vector<Held> due;
    {
      auto stmt = c.prepare(
          "SELECT order_id, CASE WHEN sourcing_mode = 'direct' AND stock_held = 1 THEN variant_id END, "
          "quantity "
          "FROM orders WHERE status = 0 AND expires_at <= ?1");
      stmt.bind(1, now);
      while (stmt.step()) due.push_back({stmt.text(0), stmt.optional_integer(1), stmt.integer(2)});
    }
    for (const auto& order : due) {
      CatalogueStore::release_credentials(c, order.order_id);
      if (order.direct_variant) CatalogueStore::return_direct_stock(c, *order.direct_variant, order.quantity);
      // stock_held is cleared together with the status change, so a later holds_stock no longer
      // sees stock on an expired order.
      c.prepare("UPDATE orders SET status = 2, stock_held = 0 WHERE order_id = ?1")
          .bind(1, order.order_id)
          .run();
    }
    // The whole batch is one write transaction: if any release fails, every order stays unpaid and
    // nothing counts as expired.
    return static_cast<int>(due.size());
  });
}

}  // namespace morvik::store
