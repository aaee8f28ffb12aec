// How a customer pays. The wire and the database name the methods in two ways -
// orders as "微信", "crypto" and "余额", recharges as "weixin" and
// "nowpayments" - and these functions are the only place that knows them.
#pragma once

#include <optional>
#include <string_view>

namespace morvik::shop {

enum class PaymentMethod {
  wechat,   // WeChat Pay, by QR code, in yuan
  crypto,   // crypto currency through the payment provider (NOWPayments), quoted in dollars
  balance,  // the customer's wallet
};

// orders.create's `payment`, an order record's `payment`, the orders table.
std::string_view order_payment_name(PaymentMethod method);
std::optional<PaymentMethod> order_payment(std::string_view name);

// account.createRecharge's `payMethod`, a recharge's `pay_method`, the recharges table.
// A recharge is never paid from the balance.
std::string_view recharge_payment_name(PaymentMethod method);
std::optional<PaymentMethod> recharge_payment(std::string_view name);

}  // namespace morvik::shop
