// Staff work on orders after they were placed: finding any order, sending
// credentials again (reissue) or the credentials mail again (resend), and
// setting what buyers paid for direct orders against what the shop paid the
// supplier (reconciliation).
//
// A reissue is keyed by the console's idempotency key and runs in one write
// transaction with the credentials it takes and the mail it queues, so a
// double click or a retried request delivers once and answers the first
// outcome again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mail/mailer.hpp"
#include "orders/order_service.hpp"
#include "store/database.hpp"
#include "store/orders_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::aftersales {

// A refusal staff see as it is; `status` is the HTTP status that carries it.
class AfterSalesError : public std::runtime_error {
 public:
  AfterSalesError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct ReissueRecord {
  std::int64_t id = 0;
  std::string order_id, status, source, operator_email;
  std::int64_t num = 0, created_at = 0;
  std::optional<std::string> note, error, kami, reissue_order_id, accs_note;
};

struct AdminOrder {
  store::Order order;
  std::optional<std::string> supplier_order_no;
  std::vector<ReissueRecord> records;
};

struct OrderFilter {
  std::optional<std::string> email, order_id, category, subcategory;
  // Only paid orders that failed with no wallet to refund: staff owe the refund.
  bool refund_due = false;
  int limit = 20;
  std::optional<std::int64_t> before_id;
};

struct OrderPage {
  std::vector<AdminOrder> rows;
  bool has_more = false;
};

struct ReissueRequest {
  std::string order_id;
  std::int64_t num = 0;
  std::optional<std::string> note;
  std::string idempotency_key;
  std::string operator_email;
};

struct ReissueOutcome {
  bool ok = false;
  std::optional<std::string> error;
  bool repeated = false;  // the key was seen before; nothing new happened
};

enum class ResendMode { reissue, original };

struct ReconcileFilter {
  std::optional<std::string> channel, fulfill_status;
  std::optional<std::int64_t> from, to;  // ms, [from, to)
  int limit = 20;
  std::optional<std::int64_t> before_id;
};

struct ReconcileRow {
  std::int64_t id = 0;
  std::string order_id, email, title, payment_key;
  std::int64_t quantity = 0, sell_usd_cents = 0, created_at = 0;
  std::optional<std::string> fulfill_status, supplier_order_no;
  std::optional<std::int64_t> cost_usd_cents;
};

struct ReconcileSummary {
  std::int64_t orders = 0, sell_usd_cents = 0, cost_usd_cents = 0;
};

struct ReconcilePage {
  std::vector<ReconcileRow> rows;
  bool has_more = false;
  std::optional<ReconcileSummary> summary;  // on the first page
};

struct Procurement {
  std::int64_t id = 0;
  std::string supplier_order_no, paid_network, status;
  std::optional<std::string> account_email, partner_id, crypto_currency, crypto_amount;
  std::optional<std::int64_t> account_balance_cents, account_status, delivered_at;
  std::int64_t quantity = 0, unit_price_cents = 0, total_cents = 0;
  bool by_snapshot = false;  // linked by the order's stored supplier number
};

struct ReconcileDetail {
  std::optional<std::int64_t> snapshot_cost_cents;
  std::optional<std::string> snapshot_supplier_order_no;
  std::vector<Procurement> procurements;
};

class AfterSales {
 public:
  using Clock = std::function<std::int64_t()>;

  AfterSales(store::Database& db, store::SettingsStore& settings, mail::Mailer& mailer,
             orders::Supplier* supplier, Clock clock);

  OrderPage orders(const OrderFilter& filter) const;
  ReissueOutcome reissue(const ReissueRequest& request);
  ResendMode resend(const std::string& order_id);

  ReconcilePage reconcile(const ReconcileFilter& filter) const;
  // None for an order that is no direct order.
  std::optional<ReconcileDetail> reconcile_detail(std::int64_t id) const;

  double exchange_rate() const { return settings_.exchange_rate(); }

  static constexpr std::int64_t kMaxReissue = 100;

 private:
  store::Database& db_;
  store::SettingsStore& settings_;
  mail::Mailer& mailer_;
  orders::Supplier* supplier_;
  Clock clock_;
};

// Records what a supplier was paid for a direct order (inside the delivery
// transaction) and stores its order number on the order.
void record_procurement(store::Connection& transaction, const std::string& order_id,
                        const Procurement& procurement, std::int64_t now);

}  // namespace morvik::aftersales
