// Orders for items of the instant account supplier ("a-" ids). The customer pays
// on the supplier's own page and the supplier mails the accounts; the shop
// creates the order, hands over the payment page and keeps the order with the
// storefront's, so lookups and the customer's list find it. The sandbox plays
// the supplier: its payment page is served by this service and its confirm
// button delivers by mail.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mail/mailer.hpp"
#include "payments/payment_router.hpp"
#include "store/orders_store.hpp"
#include "store/stores.hpp"

namespace morvik::orders {

struct InstantOrderRequest {
  std::int64_t item_id = 0;
  std::int64_t quantity = 0;
  std::string email;
  std::string payment_system;  // the supplier's code, "109" for LTC ...
  shop::Locale locale = shop::Locale::zh;
};

class InstantSupplier {
 public:
  using Clock = std::function<std::int64_t()>;
  // `expiry_ms`: how long the order reads as awaiting payment, as storefront orders do.
  InstantSupplier(store::Database& db, store::Stores& stores, mail::Mailer& mailer, std::int64_t expiry_ms,
                  Clock clock = store::now_ms)
      : db_(db),
        stores_(stores),
        orders_(db),
        mailer_(mailer),
        expiry_ms_(expiry_ms),
        clock_(std::move(clock)) {}

  // Refusals are shop::Refusal in the request's locale.
  store::SupplierOrder create(const InstantOrderRequest& request);
  std::optional<store::SupplierOrder> find(std::string_view order_id) const {
    return orders_.find_supplier_order(order_id);
  }
  // The customer paid on the supplier's page: the accounts go out by mail, once.
  payments::Settlement confirm_payment(const std::string& order_id);

  // "LTC" for "109"; empty for a code the supplier does not know.
  static std::string_view payment_system_label(std::string_view code);

 private:
  store::Database& db_;
  store::Stores& stores_;
  store::OrdersStore orders_;
  mail::Mailer& mailer_;
  std::int64_t expiry_ms_;
  Clock clock_;
};

}  // namespace morvik::orders
