// Payment providers: something that collects an amount for a reference (an
// order or a recharge id) and later confirms that it was paid. The sandbox
// providers stand in for WeChat Pay and NOWPayments; a real provider
// implements the same interface and reports confirmed payments to the
// PaymentRouter (payment_router.hpp), exactly as the sandbox's pay control
// does.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shop/payment_method.hpp"

namespace morvik::payments {

// A provider refused or failed to open a payment; the message is for the customer.
class PaymentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PaymentRequest {
  std::string reference;  // order or recharge id; confirmations name it
  std::int64_t amount_cents = 0;
  std::string currency;         // "CNY" (WeChat Pay) or "USD" (crypto)
  std::string pay_currency;     // crypto: the provider's currency code ("usdttrc20")
  std::string description;      // what the customer pays for
  std::int64_t expires_at = 0;  // ms since the epoch; the payment window closes then
  std::int64_t now = 0;         // ms since the epoch
};

// What the customer needs to pay; a provider fills the members of its method.
struct PaymentData {
  // WeChat Pay: the QR code image (a path under the service) and the link it encodes.
  std::optional<std::string> qrcode_url, pay_url;
  // Crypto: where and how much to transfer.
  std::optional<std::string> pay_address;
  std::optional<std::string> pay_amount;  // exact decimal text ("0.00016667")
  std::optional<std::string> pay_currency, pay_network;
  std::optional<std::string> payin_extra_id;  // memo or destination tag the transfer must carry
  std::optional<std::int64_t> remaining_seconds;

  // The members as orders.create and account.createRecharge answer them
  // (snake case; pay_amount as a number).
  nlohmann::json to_json() const;
};

class PaymentProvider {
 public:
  virtual ~PaymentProvider() = default;
  // Opens a payment. Throws PaymentError when the request cannot be paid
  // this way (unknown currency, amount below the provider's minimum).
  virtual PaymentData create_payment(const PaymentRequest& request) = 0;
  // Asks the provider now whether the payment of `reference` has arrived
  // (WeChat Pay's order query). Providers that only call back answer false.
  virtual bool is_paid(std::string_view reference) = 0;
};

// The providers the shop opens payments with; a missing one refuses its method.
struct Providers {
  PaymentProvider* wechat = nullptr;
  PaymentProvider* crypto = nullptr;

  PaymentProvider* of(shop::PaymentMethod method) const {
    if (method == shop::PaymentMethod::wechat) return wechat;
    if (method == shop::PaymentMethod::crypto) return crypto;
    return nullptr;
  }
};

}  // namespace morvik::payments
