/*
 * Maps each PaymentMethod to the names orders and recharges store, and back. The reverse lookups
 * compare names exactly, so any other spelling gives nullopt.
 */
#include "shop/payment_method.hpp"

namespace morvik::shop {

std::string_view order_payment_name(PaymentMethod method) {
  switch (method) {
    case PaymentMethod::wechat:
      return "微信";
    case PaymentMethod::crypto:
      return "crypto";
    case PaymentMethod::balance:
      // balance shares the return below with any value outside the enum.
      break;
  }
  return "余额";
}

std::optional<PaymentMethod> order_payment(std::string_view name) {
  for (auto method : {PaymentMethod::wechat, PaymentMethod::crypto, PaymentMethod::balance})
    if (name == order_payment_name(method)) return method;
  return std::nullopt;
}

std::string_view recharge_payment_name(PaymentMethod method) {
  // Every method but crypto, balance included, is named weixin here.
  return method == PaymentMethod::crypto ? "nowpayments" : "weixin";
}

std::optional<PaymentMethod> recharge_payment(std::string_view name) {
  if (name == "weixin") return PaymentMethod::wechat;
  if (name == "nowpayments") return PaymentMethod::crypto;
  return std::nullopt;
}

}  // namespace morvik::shop
