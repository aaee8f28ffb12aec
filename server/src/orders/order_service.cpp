/*
 * Places, pays, fulfils and expires storefront orders. create and pay_from_balance check a
 * purchase with checked_unit inside a database write, build the row with new_order and hold stock,
 * either as direct variant units or as reserved pool credentials. create then asks the payment
 * provider for a payment and undoes the order if that fails. settle marks an order paid once and
 * passes it to fulfil_paid, which either delivers pool credentials at once or marks a direct order
 * as processing. Processing orders are queued in deliveries_ under mutex_; the worker that start()
 * launches wakes for them and for periodic expiry sweeps, and the destructor stops and joins it.
 */
#include "orders/order_service.hpp"

#include <openssl/rand.h>

#include <cmath>
#include <ctime>

#include "orders/order_wording.hpp"
#include "payments/crypto_currencies.hpp"
#include "shop/money.hpp"
#include "shop/refusal.hpp"
#include "util/log.hpp"

namespace morvik::orders {

using shop::PaymentMethod;
using shop::Reason;
using shop::Refusal;
using store::AccountStore;
using store::CatalogueStore;
using store::Connection;
using store::OrdersStore;

// Carries the found unit, the product's pay_type and the total, which is the unit price times the
// quantity.
struct OrderService::CheckedUnit {
  store::PurchasableUnit unit;
  std::optional<std::string> pay_type;
  std::int64_t total_cents = 0;
};

namespace {

// Sanity bound on a quantity, well above any stock, so totals stay small.
constexpr std::int64_t kMaxQuantity = 100'000;

// Puts newlines between lines but not after the last; an empty list gives "".
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

// The product's name in the order's language: Chinese for zh, else English when known.
std::string title_for(const store::Order& order) {
  // zh always uses title. Any other locale uses title_en when it is present and non-empty, and
  // falls back to title otherwise.
  return order.locale != shop::Locale::zh && order.title_en && !order.title_en->empty() ? *order.title_en
                                                                                        : order.title;
}

}  // namespace

bool is_valid_order_email(std::string_view email) {
  if (email.size() > 254) return false;
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  auto is_letter = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  for (unsigned char c : email.substr(0, at))
    if (!is_letter(c) && !is_digit(c) && c != '.' && c != '_' && c != '%' && c != '+' && c != '-')
      return false;
  auto domain = email.substr(at + 1);
  auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  for (unsigned char c : domain.substr(0, dot))
    if (!is_letter(c) && !is_digit(c) && c != '.' && c != '-') return false;
  auto tld = domain.substr(dot + 1);
  if (tld.size() < 2 || tld.size() > 4) return false;
  for (unsigned char c : tld)
    if (!is_letter(c)) return false;
  return true;
}

OrderService::OrderService(store::Database& db, store::Stores& stores, mail::Mailer& mailer,
                           payments::Providers providers, Supplier* supplier, OrderSettings settings,
                           Clock clock)
    : db_(db),
      stores_(stores),
      orders_(db),
      mailer_(mailer),
      providers_(providers),
      supplier_(supplier),
      settings_(settings),
      clock_(std::move(clock)) {}

// stopping_ is set under the mutex, so the worker's wait predicate cannot miss it. The worker is
// woken and then joined, but only if start() created it.
OrderService::~OrderService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

// ------------------------------------------------------------ checking ----

OrderService::CheckedUnit OrderService::checked_unit(Connection& c, const Purchase& p, QuantityLimit limit,
                                                     bool supplier_available) {
  auto refuse = [&](Reason reason, const shop::Wording& text, shop::Wording::Args args = {}) {
    return Refusal(reason, text.in(p.locale, args));
  };
  // The quantity's range is checked before any database lookup, which also keeps the total
  // computed below small.
  if (p.quantity < 1 || p.quantity > kMaxQuantity) throw refuse(Reason::invalid, wording::invalid_quantity);
  auto unit = CatalogueStore::find_unit(c, {p.product_id, p.product_type, p.variant_external_id});
  // When no unit matches and the product is an active social product, a purchase lacking a type or
  // variant is told to choose one. Every other miss is not_found.
  if (!unit) {
    bool kind_is_social = false;
    auto stmt = c.prepare("SELECT kind = 'social' FROM products WHERE id = ?1 AND active = 1");
    stmt.bind(1, p.product_id);
    if (stmt.step()) kind_is_social = stmt.integer(0) != 0;
    if (kind_is_social && (!p.product_type || !p.variant_external_id))
      throw refuse(Reason::invalid, wording::choose_variant);
    throw refuse(Reason::not_found, wording::unknown_product);
  }
  const bool direct = unit->sourcing_mode == store::SourcingMode::Direct;
  // Direct units are bought from the supplier, so they are unavailable when no supplier is
  // configured.
  if (direct && !supplier_available) throw refuse(Reason::unavailable, wording::supplier_unavailable);
  // The quantity must equal min plus a whole number of steps. With min 10 and step 5, the
  // quantities 10, 15 and 20 pass but 12 fails. The message names min and step only when either is
  // above 1.
  if (p.quantity < unit->min_quantity || (p.quantity - unit->min_quantity) % unit->quantity_step != 0) {
    if (unit->min_quantity > 1 || unit->quantity_step > 1)
      throw refuse(
          Reason::invalid, wording::min_order,
          {{"min", std::to_string(unit->min_quantity)}, {"step", std::to_string(unit->quantity_step)}});
    throw refuse(Reason::invalid, wording::invalid_quantity);
  }
  if (unit->stock <= 0 || p.quantity > unit->stock) throw refuse(Reason::out_of_stock, wording::out_of_stock);
  // Only create passes max_orderable; pay_from_balance is limited by stock alone. A direct unit
  // whose orderable quantity is 0 or less reads as supplier unavailable, not as over the limit.
  if (limit == QuantityLimit::max_orderable && p.quantity > unit->max_orderable_qty) {
    if (direct && unit->max_orderable_qty <= 0)
      throw refuse(Reason::unavailable, wording::supplier_unavailable);
    throw refuse(Reason::invalid, wording::over_order_limit,
                 {{"max", std::to_string(unit->max_orderable_qty)}});
  }
  auto pay_type = c.prepare("SELECT pay_type FROM products WHERE id = ?1");
  pay_type.bind(1, p.product_id);
  // pay_type is empty when the product row is not found.
  std::optional<std::string> delivery = pay_type.step() ? pay_type.optional_text(0) : std::nullopt;
  std::int64_t total = unit->unit_price_cents * p.quantity;
  return {std::move(*unit), std::move(delivery), total};
}

store::Order OrderService::new_order(const Purchase& p, const CheckedUnit& checked, const std::string& email,
                                     std::int64_t now) const {
  const store::PurchasableUnit& unit = checked.unit;
  store::Order o;
  o.order_id = new_order_id(now);
  o.product_id = unit.product_id;
  // Variant fields are copied only for social products. The logical variant comes from the unit
  // when it tests true, and from the purchase otherwise.
  if (unit.kind == store::ProductKind::Social) {
    o.product_type = unit.product_type;
    o.variant_external_id = unit.variant_external_id;
    o.logical_variant_id = unit.logical_variant_id ? unit.logical_variant_id : p.logical_variant_id;
    o.variant_id = unit.variant_id;
  }
  o.title = unit.title;
  o.title_en = unit.title_en;
  o.pay_type = checked.pay_type;
  o.quantity = p.quantity;
  o.email = email;
  o.locale = p.locale;
  o.currency = unit.currency;
  o.unit_price_cents = unit.unit_price_cents;
  o.total_cents = checked.total_cents;
  o.sourcing_mode = store::sourcing_mode_name(unit.sourcing_mode);
  // Only pool orders get a pool_key; hold_stock and claim_credentials look credentials up by it.
  if (unit.sourcing_mode == store::SourcingMode::Pool) o.pool_key = unit.pool_key;
  o.created_at = now;
  o.expires_at = now + settings_.expiry_ms;
  return o;
}

// Date in China (UTC+8) and 14 random digits: sortable by day for staff, and
// unguessable, since the number alone shows an order's credentials.
std::string OrderService::new_order_id(std::int64_t now) const {
  // Adding 8 hours before gmtime_r gives the calendar day in China, so an order placed after 16:00
  // UTC carries the next day's date. The six date digits and the 14 zero-padded random digits make
  // a 20-character number.
  std::time_t t = static_cast<std::time_t>(now / 1000 + 8 * 3600);
  std::tm day{};
  gmtime_r(&t, &day);
  char date[16];
  std::strftime(date, sizeof date, "%y%m%d", &day);
  std::uint64_t random = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) != 1)
    throw std::runtime_error("no random source for order numbers");
  std::string digits = std::to_string(random % 100'000'000'000'000ULL);
  return date + std::string(14 - digits.size(), '0') + digits;
}

// ------------------------------------------------------------- placing ----

PlacedOrder OrderService::create(const StorefrontOrderRequest& request) {
  const Purchase& p = request.purchase;
  std::string email = AccountStore::normalise_email(request.email);
  // The e-mail, the payment method, the provider and, for crypto, the currency are all checked
  // before any database write.
  if (!is_valid_order_email(email)) throw Refusal(Reason::invalid, wording::invalid_email.in(p.locale));

  // An unset payment compares unequal to both methods and is refused here, before it is
  // dereferenced.
  if (request.payment != PaymentMethod::wechat && request.payment != PaymentMethod::crypto)
    throw Refusal(Reason::invalid, wording::unsupported_payment.in(p.locale));
  const PaymentMethod method = *request.payment;
  const bool crypto = method == PaymentMethod::crypto;
  payments::PaymentProvider* provider = providers_.of(method);
  if (!provider) throw Refusal(Reason::unavailable, wording::payment_unavailable.in(p.locale));

  std::optional<payments::CryptoCurrency> currency;
  if (crypto) {
    auto list = payments::configured_crypto_currencies(stores_.settings);
    const auto* found = request.pay_currency ? payments::find_currency(list, *request.pay_currency) : nullptr;
    if (!found) throw Refusal(Reason::invalid, wording::unsupported_currency.in(p.locale));
    currency = *found;
  }

  const std::int64_t now = clock_();
  // The exchange rate is read once, and every conversion for this order uses it.
  const double rate = stores_.settings.exchange_rate();
  store::Order order;
  payments::PaymentRequest payment;
  try {
    // The order holds its units from now on, so every buyer who pays gets them.
    db_.write([&](Connection& c) {
      CheckedUnit checked = checked_unit(c, p, QuantityLimit::max_orderable, supplier_ != nullptr);
      order = new_order(p, checked, email, now);
      order.payment = method;
      if (currency) order.pay_currency = currency->value;

      // WeChat Pay collects yuan, the crypto provider quotes dollars; convert at
      // the shop's rate once, rounding to a whole cent.
      payment.reference = order.order_id;
      payment.description = order.title + " × " + std::to_string(order.quantity);
      payment.expires_at = order.expires_at;
      payment.now = now;
      const bool in_dollars = order.currency == "USD";
      if (crypto) {
        payment.currency = "USD";
        payment.pay_currency = currency->value;
        // A dollar-priced order is charged its own total, and a yuan-priced one is converted with
        // the rate. A result below the currency's minimum is refused inside the write, so no order
        // row is kept.
        payment.amount_cents = in_dollars ? order.total_cents : shop::usd_cents(order.total_cents, rate);
        if (payment.amount_cents < currency->min_usd_cents)
          throw Refusal(Reason::invalid,
                        wording::below_crypto_minimum.in(
                            p.locale, {{"total", shop::decimal_text(payment.amount_cents)},
                                       {"min", shop::decimal_text(currency->min_usd_cents)}}));
      } else {
        payment.currency = "CNY";
        // WeChat Pay charges yuan, so a dollar total is converted and a yuan total is used as it
        // is.
        payment.amount_cents = in_dollars ? shop::yuan_cents(order.total_cents, rate) : order.total_cents;
      }
      OrdersStore::insert(c, order);
      hold_stock(c, order);
    });
  } catch (const store::OutOfStock&) {
    throw Refusal(Reason::out_of_stock, wording::out_of_stock.in(p.locale));
  }

  PlacedOrder placed{order.order_id, {}};
  try {
    // The provider is called between two database writes, so no write is open while it runs.
    placed.payment = provider->create_payment(payment);
  } catch (const payments::PaymentError& e) {
    // Nobody can pay an order without a payment: it and its units go.
    db_.write([&](Connection& c) {
      release_stock(c, order);
      OrdersStore::remove_unpaid(c, order.order_id);
    });
    throw Refusal(Reason::unavailable, e.what());
  }
  // Kept with the order, so it can still be paid after the dialog was closed.
  nlohmann::json details = placed.payment.to_json();
  if (crypto) {
    details["amount_usd"] = shop::decimal(payment.amount_cents);
  } else {
    // A WeChat order on a dollar-priced product also keeps its dollar total next to the yuan
    // amount.
    details["amount_cny"] = shop::decimal(payment.amount_cents);
    if (order.currency == "USD") details["amount_usd"] = shop::decimal(order.total_cents);
  }
  db_.write([&](Connection& c) { OrdersStore::save_payment_details(c, order.order_id, details.dump()); });
  log::info("order.created",
            "order=" + log::redact_order(order.order_id) + " payment=" + (crypto ? "crypto" : "wechat"));
  return placed;
}

BalanceOrder OrderService::pay_from_balance(const shop::Customer& customer, const Purchase& p) {
  const std::int64_t now = clock_();
  BalanceOrder placed;
  try {
    placed = db_.write([&](Connection& c) {
      CheckedUnit checked = checked_unit(c, p, QuantityLimit::stock, supplier_ != nullptr);
      // Balances are held in dollars, so only units priced in USD can be paid from them.
      if (std::string_view(checked.unit.currency) != "USD")
        throw Refusal(Reason::invalid, wording::balance_not_accepted.in(p.locale));
      store::Order order = new_order(p, checked, customer.email, now);
      order.payment = PaymentMethod::balance;
      order.status = store::order_status::paid;
      order.paid_at = now;
      order.balance_customer_id = customer.id;
      // A zero total skips the debit. A debit that reports failure refuses the purchase before any
      // row or stock changes are kept.
      if (order.total_cents > 0 && !AccountStore::debit(c, customer.id, order.total_cents,
                                                        store::ledger_type::purchase, order.order_id))
        throw Refusal(Reason::insufficient_balance, wording::insufficient_balance.in(p.locale));
      OrdersStore::insert(c, order);
      CatalogueStore::record_recent_purchase(c, order.email, order.quantity, order.title, order.title_en);
      // A direct order holds variant units and waits for the supplier as processing. A pool order
      // claims its credentials and is delivered inside this same write.
      bool processing = order.sourcing_mode == "direct";
      if (processing) {
        hold_stock(c, order);
        OrdersStore::set_fulfilment(c, order.order_id, std::nullopt, store::fulfill_status::processing, false,
                                    now);
      } else {
        // Not enough credentials rolls the whole purchase back: nothing is charged.
        deliver(c, order,
                CatalogueStore::claim_credentials(c, *order.pool_key, order.quantity, order.order_id), now);
        if (on_pool_sale_) on_pool_sale_(c, *order.pool_key);
      }
      return BalanceOrder{order.order_id, processing};
    });
  } catch (const store::OutOfStock&) {
    throw Refusal(Reason::out_of_stock, wording::out_of_stock.in(p.locale));
  }
  log::info("order.paid", "order=" + log::redact_order(placed.order_id) + " payment=balance");
  // Scheduling and the paid announcement run only after the write has returned, so both see the
  // committed order.
  if (placed.processing) schedule_delivery(placed.order_id);
  announce_paid(placed.order_id);
  return placed;
}

// ------------------------------------------------------------ settling ----

std::optional<payments::Settlement> OrderService::settle(const std::string& order_id) {
  const std::int64_t now = clock_();
  bool processing = false;
  // Returns nullopt for an unknown order. It returns already_settled when the order was already
  // paid, or when mark_paid reports false. Only settled leads to logging, scheduling and
  // announce_paid.
  auto outcome = db_.write([&](Connection& c) -> std::optional<payments::Settlement> {
    auto order = OrdersStore::find(c, order_id);
    if (!order) return std::nullopt;
    if (order->status == store::order_status::paid) return payments::Settlement::already_settled;
    // A payment that arrives after the order stopped awaiting payment is still accepted; it is
    // only logged as late.
    const bool late = order->status_at(now) != store::order_status::awaiting_payment;
    // Read before mark_paid and passed to fulfil_paid, so it can tell whether the direct units
    // must be taken again.
    const bool held = OrdersStore::holds_stock(c, order_id);
    if (!OrdersStore::mark_paid(c, order_id, now)) return payments::Settlement::already_settled;
    if (late) log::warn("order.late_payment", "order=" + log::redact_order(order_id));
    // The local copy is updated to match the stored row before it is used for fulfilment.
    order->status = store::order_status::paid;
    order->paid_at = now;
    // The customer's address becomes an account, so they can log in and see the order.
    AccountStore::ensure_customer(c, order->email);
    CatalogueStore::record_recent_purchase(c, order->email, order->quantity, order->title, order->title_en);
    processing = fulfil_paid(c, *order, now, held);
    return payments::Settlement::settled;
  });
  if (outcome == payments::Settlement::settled) {
    log::info("order.paid", "order=" + log::redact_order(order_id) +
                                " payment=" + (processing ? "provider fulfil=supplier" : "provider"));
    if (processing) schedule_delivery(order_id);
    announce_paid(order_id);
  }
  return outcome;
}

// Reads the order again outside any write. It does nothing when no listener is set or the order is
// not found.
void OrderService::announce_paid(const std::string& order_id) const {
  if (!on_paid_) return;
  if (auto order = orders_.find(order_id)) on_paid_(*order);
}

void OrderService::hold_stock(Connection& c, const store::Order& order) {
  // A direct order without a variant is treated as out of stock. A pool order without a key
  // reserves under the empty key. Either way the order is then marked as holding stock.
  if (order.sourcing_mode == "direct") {
    if (!order.variant_id) throw store::OutOfStock("the order names no variant");
    CatalogueStore::take_direct_stock(c, *order.variant_id, order.quantity);
  } else {
    CatalogueStore::reserve_credentials(c, order.pool_key.value_or(""), order.quantity, order.order_id);
  }
  OrdersStore::mark_stock_held(c, order.order_id);
}

void OrderService::release_stock(Connection& c, const store::Order& order) {
  // Credentials reserved for the order are released in every case. Direct units go back only while
  // the order still holds stock, so they are not returned twice.
  CatalogueStore::release_credentials(c, order.order_id);
  if (order.sourcing_mode == "direct" && order.variant_id && OrdersStore::holds_stock(c, order.order_id))
    CatalogueStore::return_direct_stock(c, *order.variant_id, order.quantity);
}

// Returns true only when a direct order has just become processing, which tells settle to schedule
// supplier delivery. It returns false after a pool delivery or a failure.
bool OrderService::fulfil_paid(Connection& c, const store::Order& order, std::int64_t now, bool held) {
  try {
    if (order.sourcing_mode == "direct") {
      // A payment after the order timed out: its units went back, take them again if they are still there.
      if (!held) hold_stock(c, order);
      OrdersStore::set_fulfilment(c, order.order_id, std::nullopt, store::fulfill_status::processing, false,
                                  now);
      return true;
    }
    // Pool credentials are claimed and delivered at once, and the pool-sale listener, if any, runs
    // on the same connection.
    deliver(c, order,
            CatalogueStore::claim_credentials(c, order.pool_key.value_or(""), order.quantity, order.order_id),
            now);
    if (on_pool_sale_) on_pool_sale_(c, order.pool_key.value_or(""));
  } catch (const store::OutOfStock&) {
    // Paid after its units went back, and they were sold since: staff refund it.
    fail(c, order, now, Refund::due);
  }
  return false;
}

void OrderService::deliver(Connection& c, const store::Order& order,
                           const std::vector<std::string>& credentials, std::int64_t now) {
  std::string lines = join_lines(credentials);
  // Pool orders have no supplier fulfilment to report.
  std::optional<std::string_view> status;
  // deliver serves both pool orders and direct orders that the supplier completed; only the direct
  // ones get the delivered status.
  if (order.sourcing_mode == "direct") status = store::fulfill_status::delivered;
  OrdersStore::set_fulfilment(c, order.order_id, lines, status, false, now);
  auto mail =
      wording::delivered_mail(order.locale, {order.order_id, title_for(order), order.quantity, lines});
  // The mail is queued on the same connection, so it is stored or dropped together with the
  // delivery.
  mailer_.queue(c, {order.email, mail.subject, mail.text, now});
}

void OrderService::fail(Connection& c, const store::Order& order, std::int64_t now, Refund refund) {
  // A balance order is credited back to its own wallet in its own currency, whatever refund says.
  // Outside money with to_wallet is credited to the account with the order's e-mail, converting
  // yuan to dollars. Otherwise nothing is credited and the status is failed, and the boolean
  // passed is true exactly when nothing was credited.
  std::optional<std::int64_t> wallet = order.balance_customer_id;
  std::int64_t cents = order.total_cents;
  if (!wallet && refund == Refund::to_wallet) {
    // Money from outside goes to the buyer's wallet (in dollars) when the buyer has an account.
    auto stmt = c.prepare("SELECT id FROM customers WHERE email = ?1");
    stmt.bind(1, order.email);
    if (stmt.step()) wallet = stmt.integer(0);
    if (order.currency == "CNY") cents = shop::usd_cents(cents, stores_.settings.exchange_rate());
  }
  const bool to_balance = wallet.has_value();
  if (to_balance) AccountStore::credit(c, *wallet, cents, store::ledger_type::refund, order.order_id);
  OrdersStore::set_fulfilment(c, order.order_id, std::nullopt,
                              to_balance ? store::fulfill_status::refunded : store::fulfill_status::failed,
                              !to_balance, now);
  auto mail =
      wording::failed_mail(order.locale, {order.order_id, title_for(order), order.quantity, {}}, to_balance);
  mailer_.queue(c, {order.email, mail.subject, mail.text, now});
  log::warn("order.failed",
            "order=" + log::redact_order(order.order_id) + (to_balance ? " refund=balance" : " refund=due"));
}

void OrderService::deliver_from_supplier(const std::string& order_id) {
  // Does nothing without a supplier, or when the order is no longer processing, so a duplicate
  // schedule cannot buy twice.
  if (!supplier_) return;
  const std::int64_t now = clock_();
  db_.write([&](Connection& c) {
    auto order = OrdersStore::find(c, order_id);
    if (!order || order->fulfill_status != store::fulfill_status::processing) return;
    std::vector<std::string> credentials;
    try {
      credentials = supplier_->purchase(c, *order);
      // Receiving fewer or more credentials than ordered counts as a supplier error. Both that and
      // OutOfStock fail the order with a refund to the wallet, and any other exception reaches
      // run(), which logs it.
      if (credentials.size() != static_cast<std::size_t>(order->quantity))
        throw SupplierError("delivered " + std::to_string(credentials.size()) + " of " +
                            std::to_string(order->quantity));
    } catch (const SupplierError& e) {
      log::warn("order.supplier", "order=" + log::redact_order(order_id) + " reason=\"" + e.what() + "\"");
      fail(c, *order, now, Refund::to_wallet);
      return;
    } catch (const store::OutOfStock&) {
      fail(c, *order, now, Refund::to_wallet);
      return;
    }
    deliver(c, *order, credentials, now);
  });
}

// ---------------------------------------------------------- background ----

void OrderService::schedule_delivery(const std::string& order_id) {
  {
    std::lock_guard lock(mutex_);
    // Each delivery is due supplier_delay_ms after scheduling. run() takes entries from begin() as
    // the earliest due.
    deliveries_.emplace(
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.supplier_delay_ms), order_id);
  }
  wake_.notify_all();
}

void OrderService::start() {
  // Orders still processing from before a restart are queued again before the worker starts.
  for (const auto& order_id : orders_.processing_order_ids()) schedule_delivery(order_id);
  worker_ = std::thread([this] { run(); });
}

void OrderService::run() {
  using std::chrono::steady_clock;
  const auto sweep_every = std::chrono::milliseconds(settings_.sweep_interval_ms);
  // The first sweep is due at once.
  auto next_sweep = steady_clock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto wake_at = next_sweep;
    // The worker sleeps until the earlier of the next sweep and the earliest delivery.
    if (!deliveries_.empty() && deliveries_.begin()->first < wake_at) wake_at = deliveries_.begin()->first;
    // The predicate is also true when a delivery earlier than wake_at was added, so the loop
    // recomputes its wake time instead of oversleeping.
    wake_.wait_until(lock, wake_at, [&] {
      return stopping_ || steady_clock::now() >= wake_at ||
             (!deliveries_.empty() && deliveries_.begin()->first < wake_at);
    });
    if (stopping_) break;
    auto now = steady_clock::now();
    std::vector<std::string> due;
    // All due entries are collected under the lock, and the lock is then released, so
    // schedule_delivery is not blocked while deliveries touch the database.
    while (!deliveries_.empty() && deliveries_.begin()->first <= now) {
      due.push_back(deliveries_.begin()->second);
      deliveries_.erase(deliveries_.begin());
    }
    lock.unlock();
    for (const auto& order_id : due) {
      try {
        // Each order's failure is logged separately, so one bad delivery neither skips the others
        // nor ends the thread.
        deliver_from_supplier(order_id);
      } catch (const std::exception& e) {
        log::error("order.delivery", "order=" + log::redact_order(order_id) + " reason=\"" + e.what() + "\"");
      }
    }
    if (now >= next_sweep) {
      try {
        if (int expired = expire_due(); expired > 0)
          log::info("order.expired", "count=" + std::to_string(expired));
      } catch (const std::exception& e) {
        log::error("order.sweep", std::string("reason=\"") + e.what() + "\"");
      }
      // The next sweep counts from when this pass began, not from the missed target, so a late
      // pass does not cause extra sweeps.
      next_sweep = now + sweep_every;
    }
    // The lock is taken again before stopping_ and deliveries_ are read at the top of the loop.
    lock.lock();
  }
}

}  // namespace morvik::orders
