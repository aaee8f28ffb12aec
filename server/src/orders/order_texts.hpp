// What the buyer reads from the order flow - failure messages and the order
// mails - in the order's language (zh, en, ja, ko; zh when unknown).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace morvik::orders {

enum class Text {
  unknown_product,
  choose_variant,
  invalid_email,
  invalid_quantity,
  min_order,  // {min} {step}
  out_of_stock,
  over_order_limit,  // {max}
  supplier_unavailable,
  unsupported_payment,
  unsupported_currency,
  below_crypto_minimum,  // {total} {min}
  payment_unavailable,
  insufficient_balance,
  login_required,
  balance_not_accepted,
};

// "zh", "en", "ja" or "ko"; anything else gives "zh".
std::string_view known_locale(std::string_view locale);

// The text with its {name} arguments filled in.
std::string text(Text key, std::string_view locale,
                 std::initializer_list<std::pair<std::string_view, std::string>> args = {});

struct MailText {
  std::string subject;
  std::string text;
};

struct MailFacts {
  std::string order_id;
  std::string title;
  std::int64_t num = 0;
  std::string credentials;  // lines
};

MailText delivered_mail(std::string_view locale, const MailFacts& facts);
// The order was paid but could not be delivered; `refunded` when the amount
// went back to the balance, else staff will refund it.
MailText failed_mail(std::string_view locale, const MailFacts& facts, bool refunded);

}  // namespace morvik::orders
