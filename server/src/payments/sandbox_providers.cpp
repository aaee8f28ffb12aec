/*
 * Implements the two sandbox providers and PaymentData's JSON form. Each provider checks the
 * request's currency and then builds the payment details from SHA-256 hashes of the reference, so
 * a repeated request gets the same link, address and memo. The crypto provider also looks up the
 * requested coin and enforces that coin's minimum before filling in the address, amount, network,
 * memo and remaining window.
 */
#include "payments/sandbox_providers.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

namespace morvik::payments {

namespace {

constexpr std::string_view kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::string_view kXrpBase58 = "rpshnaf39wBUDNEGHJKLM4PQRST7VWXYZ2bcdeCg65jkm8oFqi1tuvAxyz";
constexpr std::string_view kBech32 = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string sha256(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), size);
}

// Characters of `alphabet` drawn from a hash of the seed: the same reference
// always gets the same sandbox address.
std::string derived(std::string_view seed, std::string_view alphabet, std::size_t length) {
  std::string out;
  // Block n hashes seed + "#n" into 32 bytes, and each byte modulo the alphabet size picks one
  // character, so a 44-character address takes two blocks.
  for (int block = 0; out.size() < length; ++block)
    for (unsigned char byte : sha256(std::string(seed) + "#" + std::to_string(block))) {
      if (out.size() == length) break;
      out += alphabet[byte % alphabet.size()];
    }
  return out;
}

std::string derived_number(std::string_view seed, std::size_t digits) {
  std::string out = derived(seed, "0123456789", digits);
  // With a leading zero replaced by 1, the tag read as a number has exactly `digits` digits.
  if (out.front() == '0') out.front() = '1';
  return out;
}

std::string deposit_address(const CryptoCurrency& currency, const std::string& seed) {
  const std::string& style = currency.address_style;
  if (style == "tron") return "T" + derived(seed, kBase58, 33);
  if (style == "bitcoin") return "bc1q" + derived(seed, kBech32, 38);
  if (style == "litecoin") return "ltc1q" + derived(seed, kBech32, 38);
  if (style == "solana") return derived(seed, kBase58, 44);
  if (style == "ton") return "UQ" + derived(seed, kBase64Url, 46);
  if (style == "xrp") return "r" + derived(seed, kXrpBase58, 33);
  // Any style not named above, including "evm" and unrecognised values, gets a 0x prefix and 40
  // hex digits.
  return "0x" + derived(seed, kHex, 40);
}

std::int64_t remaining_seconds(const PaymentRequest& request) {
  // Whole seconds left, truncated, and 0 once the window has closed: expires_at 90 500 ms after
  // now gives 90.
  return std::max<std::int64_t>(0, (request.expires_at - request.now) / 1000);
}

}  // namespace

nlohmann::json PaymentData::to_json() const {
  nlohmann::json out = nlohmann::json::object();
  auto put = [&](const char* key, const std::optional<std::string>& value) {
    if (value) out[key] = *value;
  };
  put("qrcode_url", qrcode_url);
  put("pay_url", pay_url);
  put("pay_address", pay_address);
  // pay_amount is sent as a JSON number parsed from its decimal text, while the other members are
  // copied as strings; absent members are left out.
  if (pay_amount) out["pay_amount"] = std::stod(*pay_amount);
  put("pay_currency", pay_currency);
  put("pay_network", pay_network);
  put("payin_extra_id", payin_extra_id);
  if (remaining_seconds) out["remaining_seconds"] = *remaining_seconds;
  return out;
}

std::string SandboxWechatPay::payment_link(std::string_view reference) {
  return "weixin://wxpay/bizpayurl?pr=" + derived("weixin|" + std::string(reference), kBase58, 12);
}

std::string SandboxWechatPay::qr_image_path(std::string_view reference) {
  std::string path = "/api/sandbox/wx-qr?order=";
  for (unsigned char c : reference) {
    // Unreserved characters pass through, and every other byte, including each byte of a
    // multi-byte UTF-8 character, becomes %XX with uppercase hex, so "a b" gives "a%20b".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      path += static_cast<char>(c);
    } else {
      path += '%';
      path += "0123456789ABCDEF"[c >> 4];
      path += "0123456789ABCDEF"[c & 15];
    }
  }
  return path;
}

PaymentData SandboxWechatPay::create_payment(const PaymentRequest& request) {
  if (request.currency != "CNY") throw PaymentError("微信支付仅支持人民币金额");
  if (request.amount_cents <= 0) throw PaymentError("支付金额无效");
  PaymentData data;
  data.qrcode_url = qr_image_path(request.reference);
  data.pay_url = payment_link(request.reference);
  return data;
}

PaymentData SandboxCryptoPay::create_payment(const PaymentRequest& request) {
  if (request.currency != "USD") throw PaymentError("数字货币支付仅支持美元金额");
  // The callback is asked again for every payment, so the currency, its minimum and its price are
  // checked against whatever it returns now.
  auto currencies = currencies_();
  const CryptoCurrency* currency = find_currency(currencies, request.pay_currency);
  if (!currency) throw PaymentError("不支持该币种");
  if (request.amount_cents < currency->min_usd_cents) throw PaymentError("订单金额未达该币种最低支付额");
  // Seeding with both the reference and the coin gives one order a different address for each
  // coin, and the same address whenever that pair comes back.
  std::string seed = request.reference + "|" + currency->value;
  PaymentData data;
  data.pay_address = deposit_address(*currency, seed);
  data.pay_amount = crypto_amount(*currency, request.amount_cents);
  data.pay_currency = currency->value;
  if (!currency->network.empty()) data.pay_network = currency->network;
  if (currency->memo)
    data.payin_extra_id = derived_number("memo|" + seed, currency->address_style == "xrp" ? 9 : 10);
  data.remaining_seconds = remaining_seconds(request);
  return data;
}

}  // namespace morvik::payments
