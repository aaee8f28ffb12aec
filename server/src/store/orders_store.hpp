// Storefront orders and instant-supplier orders.
//
// Amounts are integer cents of the order's currency ("USD": US cents, "CNY":
// yuan cents). The functions taking a Connection run inside the caller's
// write transaction (Database::write), so an order changes together with the
// stock, wallet and mail that go with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shop/payment_method.hpp"
#include "shop/wording.hpp"
#include "store/database.hpp"

namespace morvik::store {

namespace order_status {
inline constexpr int awaiting_payment = 0;
inline constexpr int paid = 1;
inline constexpr int timed_out = 2;
}  // namespace order_status

namespace fulfill_status {
inline constexpr std::string_view processing = "processing";
inline constexpr std::string_view delivered = "delivered";
inline constexpr std::string_view failed = "failed";
inline constexpr std::string_view refunded = "refunded";
}  // namespace fulfill_status

struct Order {
  std::int64_t id = 0;  // row id; orders list newest first by it
  std::string order_id;
  std::int64_t product_id = 0;
  // The product type's key (the wire's `subcategory`), the variant and its logical id.
  std::optional<std::string> product_type, variant_external_id, logical_variant_id;
  std::optional<std::int64_t> variant_id;
  std::string title;
  std::optional<std::string> title_en, pay_type;
  std::int64_t quantity = 0;
  std::string email;
  shop::Locale locale = shop::Locale::zh;
  std::string currency;  // "USD" or "CNY"
  std::int64_t unit_price_cents = 0;
  std::int64_t total_cents = 0;
  shop::PaymentMethod payment = shop::PaymentMethod::wechat;
  std::optional<std::string> pay_currency;
  std::string sourcing_mode;  // "pool" or "direct"
  std::optional<std::string> pool_key;
  int status = order_status::awaiting_payment;
  std::optional<std::string> credentials;  // delivered, one per line
  std::optional<std::string> fulfill_status;
  bool refund_due = false;
  std::optional<std::int64_t> balance_customer_id;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  std::optional<std::int64_t> paid_at, fulfilled_at;

  // Status as of `now`: an unpaid order past its expiry reads as timed out
  // even before the sweep has written it.
  int status_at(std::int64_t now) const {
    return status == order_status::awaiting_payment && expires_at <= now ? order_status::timed_out : status;
  }
};

struct SupplierOrder {
  std::string order_id;
  std::int64_t item_id = 0;
  std::string title;
  std::int64_t quantity = 0;
  std::string email;
  std::string payment_system;
  std::int64_t amount_cents = 0;  // US cents
  std::string status;             // "pending" or "delivered"
  std::int64_t created_at = 0;
};

// Sales: paid orders whose money stayed with the shop (a refund to the
// balance undoes the sale), placed in [from, to). Amounts in both currencies,
// converted per order at `rate` yuan per dollar and rounded to the cent.
struct SalesWindow {
  std::int64_t from = 0, to = 0;
  double rate = 1;
};

struct SalesTotals {
  std::int64_t yuan_cents = 0, usd_cents = 0, orders = 0, buyers = 0;
};

// How sales are grouped: by shop day (days since the epoch in Asia/Shanghai,
// as decimal text), product, payment method ("weixin", "nowpayments",
// "balance", "unknown") or fulfilment ("kami", "accs_stock", "accs_direct").
enum class SalesGrouping { day, product, payment, fulfilment };

struct SalesGroup {
  std::string key;  // the product's latest title for products
  std::int64_t yuan_cents = 0, quantity = 0, orders = 0;
};

struct BuyerSales {
  std::string email;  // as the buyer's latest order spells it
  std::int64_t orders = 0, yuan_cents = 0, last_at = 0;
};

// The dashboard's figures of one window, from a single pass over its sales:
// the same as sales_totals, sales_by (every day, product, payment and
// fulfilment group) and top_buyers give one by one.
struct SalesOverview {
  SalesTotals totals;
  std::vector<SalesGroup> by_day, by_product, by_payment, by_fulfilment;
  std::vector<BuyerSales> top_buyers;
};

struct Sale {
  std::string order_id, title, email;
  std::int64_t created_at = 0, quantity = 0, yuan_cents = 0;
};

inline constexpr std::int64_t kShanghaiOffsetMs = 8LL * 3600 * 1000;  // UTC+8, no daylight saving
inline constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

class OrdersStore {
 public:
  explicit OrdersStore(Database& db) : db_(db) {}

  // ------------------------------------------------------ in a transaction --

  static void insert(Connection& transaction, const Order& order);
  static std::optional<Order> find(Connection& connection, std::string_view order_id);

  // Awaiting payment or timed out -> paid: money that arrived late is still
  // the buyer's. False (nothing changed) for an order already paid or unknown.
  static bool mark_paid(Connection& transaction, std::string_view order_id, std::int64_t now);
  // The order holds its units (pool credentials or supplier stock) while unpaid.
  static void mark_stock_held(Connection& transaction, std::string_view order_id);
  static bool holds_stock(Connection& connection, std::string_view order_id);
  static void remove_unpaid(Connection& transaction, std::string_view order_id);
  // The outcome of fulfilment; credentials may stay empty (failed, processing).
  static void set_fulfilment(Connection& transaction, std::string_view order_id,
                             std::optional<std::string_view> credentials,
                             std::optional<std::string_view> fulfill_status, bool refund_due,
                             std::int64_t now);

  // The payment an order asks for (JSON text), kept for paying it later.
  static void save_payment_details(Connection& transaction, std::string_view order_id,
                                   std::string_view details);
  static std::optional<std::string> payment_details(Connection& connection, std::string_view order_id);

  static void insert_supplier_order(Connection& transaction, const SupplierOrder& order);
  static std::optional<SupplierOrder> find_supplier_order(Connection& connection, std::string_view order_id);
  // The storefront row of an instant-supplier order: paid and delivered.
  static void record_supplier_delivery(Connection& transaction, std::string_view order_id,
                                       std::string_view credentials, std::int64_t now);
  // pending -> delivered; false when it was not pending.
  static bool mark_supplier_order_paid(Connection& transaction, std::string_view order_id, std::int64_t now);

  // ------------------------------------------------------------------ reads --

  std::optional<Order> find(std::string_view order_id) const;
  std::optional<SupplierOrder> find_supplier_order(std::string_view order_id) const;
  std::optional<std::string> payment_details(std::string_view order_id) const;
  // The orders of an address, newest first; `before_id` continues a list.
  std::vector<Order> orders_of_email(std::string_view email, int limit,
                                     std::optional<std::int64_t> before_id) const;
  // Paid orders still waiting for their supplier (picked up again after a restart).
  std::vector<std::string> processing_order_ids() const;

  SalesTotals sales_totals(const SalesWindow& window) const;
  // Largest yuan amount first (days oldest first); at most `limit` groups.
  std::vector<SalesGroup> sales_by(SalesGrouping grouping, const SalesWindow& window, int limit) const;
  // Largest yuan amount first.
  std::vector<BuyerSales> top_buyers(const SalesWindow& window, int limit) const;
  // Groups ordered as sales_by orders them; at most `top_products` products
  // and `top_buyers` buyers.
  SalesOverview sales_overview(const SalesWindow& window, int top_products, int top_buyers) const;
  // Oldest first.
  std::vector<Sale> sales(const SalesWindow& window, int limit) const;

  // Writes status 2 on unpaid orders whose time ran out and gives back the
  // units they held; returns how many.
  int expire_due(std::int64_t now);

 private:
  Database& db_;
};

}  // namespace morvik::store
