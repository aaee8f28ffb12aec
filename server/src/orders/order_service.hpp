// The life of a storefront order: placing it (WeChat Pay or crypto, or paid
// from the balance at once), settling its payment exactly once, fulfilling it
// (credentials from the pool in the same transaction, or from the supplier a
// little later), mailing the outcome and ending unpaid orders when their time
// runs out.
//
// Every change of an order happens in one write transaction together with
// the stock it takes, the balance it moves and the mail it sends; SQLite's
// single writer queues concurrent payments, so a credential is never sold
// twice, stock never goes below zero and a balance never below nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mail/mailer.hpp"
#include "payments/payment_provider.hpp"
#include "payments/payment_router.hpp"
#include "shop/customer.hpp"
#include "shop/payment_method.hpp"
#include "shop/wording.hpp"
#include "store/orders_store.hpp"
#include "store/stores.hpp"

namespace morvik::orders {

// What a customer asks for: a product, its type (by key) and variant, how
// many, and the language the answers and mails are in.
struct Purchase {
  std::int64_t product_id = 0;
  std::int64_t quantity = 0;
  std::optional<std::string> product_type, variant_external_id, logical_variant_id;
  shop::Locale locale = shop::Locale::zh;
};

struct StorefrontOrderRequest {
  Purchase purchase;
  std::string email;
  // WeChat Pay or crypto; none (or the balance) is a method this order cannot take.
  std::optional<shop::PaymentMethod> payment;
  std::optional<std::string> pay_currency;
};

struct PlacedOrder {
  std::string order_id;
  payments::PaymentData payment;
};

struct BalanceOrder {
  std::string order_id;
  bool processing = false;  // the supplier still has to deliver
};

class SupplierError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Direct sourcing: buys the units of a paid order from the supplier. Runs
// inside the delivery transaction; returns one credential per unit or throws
// SupplierError (store::OutOfStock counts as a refusal too).
class Supplier {
 public:
  virtual ~Supplier() = default;
  virtual std::vector<std::string> purchase(store::Connection& transaction, const store::Order& order) = 0;
};

struct OrderSettings {
  std::int64_t expiry_ms = 30 * 60 * 1000;    // how long an order waits for its payment
  std::int64_t supplier_delay_ms = 5 * 1000;  // how long the supplier takes to deliver
  std::int64_t sweep_interval_ms = 5 * 1000;  // how often timed-out orders are written
};

class OrderService {
 public:
  using Clock = std::function<std::int64_t()>;  // ms since the epoch

  OrderService(store::Database& db, store::Stores& stores, mail::Mailer& mailer,
               payments::Providers providers, Supplier* supplier, OrderSettings settings,
               Clock clock = store::now_ms);
  ~OrderService();
  OrderService(const OrderService&) = delete;
  OrderService& operator=(const OrderService&) = delete;

  // Starts the background work: supplier deliveries (picking up orders a
  // previous run left processing) and the sweep that times out unpaid orders.
  void start();

  // Refusals are shop::Refusal with a message in the purchase's language; a
  // payment provider's refusal is one too.
  PlacedOrder create(const StorefrontOrderRequest& request);
  // Balance check, debit, ledger entry, order and (pool units) delivery in
  // one transaction; refused (insufficient_balance) when the balance does not
  // cover it.
  BalanceOrder pay_from_balance(const shop::Customer& customer, const Purchase& purchase);

  // Called once per order when it becomes paid, by a provider or from the
  // balance, after the payment is committed.
  void on_paid(std::function<void(const store::Order&)> listener) { on_paid_ = std::move(listener); }
  // Called inside the transaction that sold a pool's units, after they left it.
  using PoolSaleListener = std::function<void(store::Connection&, std::string_view pool_key)>;
  void on_pool_sale(PoolSaleListener listener) { on_pool_sale_ = std::move(listener); }

  // A provider confirmed the payment. nullopt when no order has this id.
  std::optional<payments::Settlement> settle(const std::string& order_id);

  // The supplier delivers (or fails) a processing order now; nothing happens
  // for an order that is not processing.
  void deliver_from_supplier(const std::string& order_id);

  int expire_due() { return orders_.expire_due(clock_()); }
  std::optional<store::Order> find(const std::string& order_id) const { return orders_.find(order_id); }
  // The orders placed with an address, newest first; `before_id` continues a list.
  std::vector<store::Order> orders_of(std::string_view email, int limit,
                                      std::optional<std::int64_t> before_id) const {
    return orders_.orders_of_email(email, limit, before_id);
  }
  std::int64_t now() const { return clock_(); }

 private:
  struct CheckedUnit;
  enum class QuantityLimit { max_orderable, stock };
  static CheckedUnit checked_unit(store::Connection& c, const Purchase& purchase, QuantityLimit limit,
                                  bool supplier_available);
  store::Order new_order(const Purchase& purchase, const CheckedUnit& unit, const std::string& email,
                         std::int64_t now) const;
  // The order was paid in this transaction: credentials from the pool, or
  // over to the supplier. True when it waits for the supplier.
  bool fulfil_paid(store::Connection& c, const store::Order& order, std::int64_t now, bool held);
  // Units of an unpaid order leave the stock at once (OutOfStock when they cannot).
  static void hold_stock(store::Connection& c, const store::Order& order);
  void announce_paid(const std::string& order_id) const;
  static void release_stock(store::Connection& c, const store::Order& order);
  // A paid order that cannot be fulfilled: back to the wallet that paid, or
  // (to_wallet) to the buyer's account; else staff owe a refund (refund_due).
  enum class Refund { to_wallet, due };
  void deliver(store::Connection& c, const store::Order& order, const std::vector<std::string>& credentials,
               std::int64_t now);
  void fail(store::Connection& c, const store::Order& order, std::int64_t now, Refund refund);
  std::string new_order_id(std::int64_t now) const;
  void schedule_delivery(const std::string& order_id);
  void run();

  store::Database& db_;
  store::Stores& stores_;
  store::OrdersStore orders_;
  mail::Mailer& mailer_;
  payments::Providers providers_;
  Supplier* supplier_;
  OrderSettings settings_;
  Clock clock_;
  std::function<void(const store::Order&)> on_paid_;
  PoolSaleListener on_pool_sale_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::multimap<std::chrono::steady_clock::time_point, std::string> deliveries_;
  std::thread worker_;
};

// The storefront's e-mail rule: letters, digits and . _ % + - before "@",
// letters, digits, "." and "-" after it, then "." and 2 to 4 letters.
bool is_valid_order_email(std::string_view email);

}  // namespace morvik::orders
