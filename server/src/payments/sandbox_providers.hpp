// Sandbox stand-ins for WeChat Pay and the crypto provider. They open
// payments the way the real ones do - a payment link with its QR code, or a
// deposit address with amount, memo and payment window - but no money moves:
// payments are confirmed through the sandbox's pay control, which reaches the
// PaymentRouter as a real provider's callback would.
#pragma once

#include <functional>
#include <vector>

#include "payments/crypto_currencies.hpp"
#include "payments/payment_provider.hpp"

namespace morvik::payments {

class SandboxWechatPay : public PaymentProvider {
 public:
  PaymentData create_payment(const PaymentRequest& request) override;
  bool is_paid(std::string_view) override { return false; }

  // The link a customer's WeChat would open ("weixin://wxpay/bizpayurl?pr=...").
  static std::string payment_link(std::string_view reference);
  // Where the service serves the link's QR code (GET, SVG).
  static std::string qr_image_path(std::string_view reference);
};

class SandboxCryptoPay : public PaymentProvider {
 public:
  using CurrencyList = std::function<std::vector<CryptoCurrency>()>;
  explicit SandboxCryptoPay(CurrencyList currencies) : currencies_(std::move(currencies)) {}

  PaymentData create_payment(const PaymentRequest& request) override;
  bool is_paid(std::string_view) override { return false; }

 private:
  CurrencyList currencies_;
};

}  // namespace morvik::payments
