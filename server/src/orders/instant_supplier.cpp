/*
 * Creates and confirms orders with the instant account supplier. create checks the item, the
 * payment code, the e-mail and the quantity. It then writes a supplier order and a matching
 * storefront order under one order number, in a single database write, so lookups by number or
 * e-mail find the order. confirm_payment comes later and does all its work in one write: it marks
 * the supplier order paid once, builds sandbox credentials, records the delivery, queues the
 * delivery mail, records the purchase and lowers the supplier's stock.
 */
#include "orders/instant_supplier.hpp"

#include <openssl/rand.h>

#include <array>

#include "orders/order_service.hpp"
#include "orders/order_wording.hpp"
#include "orders/sandbox_supplier.hpp"
#include "shop/refusal.hpp"
#include "util/log.hpp"

namespace morvik::orders {

namespace {

struct PaymentSystem {
  std::string_view code, label;
};
// The payment codes create accepts. payment_system_label searches this table in order, so any code
// missing from it is refused as unsupported.
constexpr std::array<PaymentSystem, 7> kPaymentSystems = {{{"109", "LTC"},
                                                           {"111", "BTC"},
                                                           {"110", "ETH"},
                                                           {"104", "USDT TRC20"},
                                                           {"102", "USDT ERC20"},
                                                           {"105", "BNB"},
                                                           {"106", "TRX"}}};

// Takes 64 random bits, reduces them modulo 10^13 and left-pads the result with zeros to 13 digits
// after "AM". For example, a remainder of 42 gives "AM0000000000042". A failed RAND_bytes throws
// rather than handing out a predictable number.
std::string supplier_order_id() {
  std::uint64_t random = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) != 1)
    throw std::runtime_error("no random source for order numbers");
  std::string digits = std::to_string(random % 10'000'000'000'000ULL);
  return "AM" + std::string(13 - digits.size(), '0') + digits;
}

}  // namespace

std::string_view InstantSupplier::payment_system_label(std::string_view code) {
  for (const auto& system : kPaymentSystems)
    if (system.code == code) return system.label;
  // An empty view means the code is unknown; create turns that into an unsupported-payment
  // refusal.
  return {};
}

store::SupplierOrder InstantSupplier::create(const InstantOrderRequest& request) {
  using shop::Reason;
  using shop::Refusal;
  // Holds the request's locale, whatever it is, and every refusal below is worded in it.
  const shop::Locale zh = request.locale;
  auto item = stores_.catalogue.supplier_item(request.item_id);
  // The checks run in a fixed order: item, payment code, normalised e-mail, then quantity. The
  // first failure decides the refusal.
  if (!item) throw Refusal(Reason::not_found, wording::unknown_product.in(zh));
  if (payment_system_label(request.payment_system).empty())
    throw Refusal(Reason::invalid, wording::unsupported_payment.in(zh));
  std::string email = store::AccountStore::normalise_email(request.email);
  if (!is_valid_order_email(email)) throw Refusal(Reason::invalid, wording::invalid_email.in(zh));
  // The quantity must be at least 1 and at most the item's total stock; a quantity of 0, or more
  // than the stock, reads as out of stock.
  if (request.quantity < 1 || request.quantity > item->total_stock)
    throw Refusal(Reason::out_of_stock, wording::out_of_stock.in(zh));

  store::SupplierOrder order;
  order.order_id = supplier_order_id();
  order.item_id = item->id;
  order.title = item->title;
  order.quantity = request.quantity;
  order.email = email;
  order.payment_system = request.payment_system;
  // The price is the item's minimum price times the quantity; for example, 250 cents × 3 gives 750
  // cents.
  order.amount_cents = item->min_price_cents * request.quantity;
  order.status = "pending";
  order.created_at = clock_();
  // The same order among the storefront's: a row a lookup by number or e-mail
  // finds, which carries the credentials once the supplier delivers.
  store::Order listed;
  listed.order_id = order.order_id;
  listed.product_id = item->id;
  listed.title = item->title;
  listed.title_en = item->title_en;
  listed.pay_type = item->pay_type;
  listed.quantity = order.quantity;
  listed.email = email;
  listed.locale = request.locale;
  listed.currency = "USD";
  listed.unit_price_cents = item->min_price_cents;
  listed.total_cents = order.amount_cents;
  listed.payment = shop::PaymentMethod::crypto;
  listed.pay_currency = std::string(payment_system_label(request.payment_system));
  listed.sourcing_mode = "direct";
  listed.created_at = order.created_at;
  // The order reads as awaiting payment for expiry_ms after it was created, the same way
  // storefront orders do.
  listed.expires_at = order.created_at + expiry_ms_;
  // Both rows are written in one write, so a lookup never finds one without the other.
  db_.write([&](store::Connection& c) {
    store::OrdersStore::insert_supplier_order(c, order);
    store::OrdersStore::insert(c, listed);
  });
  log::info("supplier_order.created", "order=" + log::redact_order(order.order_id));
  return order;
}

payments::Settlement InstantSupplier::confirm_payment(const std::string& order_id) {
  const std::int64_t now = clock_();
  // The whole confirmation happens inside one write, so the mail, the delivery and the stock
  // change are stored together.
  return db_.write([&](store::Connection& c) {
    auto order = store::OrdersStore::find_supplier_order(c, order_id);
    if (!order) return payments::Settlement::unknown;
    // When marking the order paid reports false, the call returns already_settled before anything
    // is mailed or taken from stock, so a repeated confirm delivers only once.
    if (!store::OrdersStore::mark_supplier_order_paid(c, order_id, now))
      return payments::Settlement::already_settled;
    std::string credentials;
    // Builds one sandbox credential per unit, with newlines between them; a quantity of 3 gives
    // three lines and no trailing newline.
    for (std::int64_t i = 0; i < order->quantity; ++i) credentials += (i ? "\n" : "") + sandbox_credential();
    // The supplier took the money, so the order is paid even past its expiry.
    store::OrdersStore::record_supplier_delivery(c, order_id, credentials, now);
    auto listed = store::OrdersStore::find(c, order_id);
    // The mail uses the storefront row's locale, or zh when that row is not found.
    auto mail = wording::delivered_mail(listed ? listed->locale : shop::Locale::zh,
                                        {order->order_id, order->title, order->quantity, credentials});
    mailer_.queue(c, {order->email, mail.subject, mail.text, now});
    store::CatalogueStore::record_recent_purchase(c, order->email, order->quantity, order->title,
                                                  std::nullopt);
    // Stock is lowered only here, on payment; create reserves nothing.
    store::CatalogueStore::lower_supplier_stock(c, order->item_id, order->quantity);
    return payments::Settlement::settled;
  });
}

}  // namespace morvik::orders
