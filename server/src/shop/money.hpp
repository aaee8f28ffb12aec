// Money is integer cents everywhere - US cents for the wallet, the shop's
// products and crypto quotes, yuan cents ("fen") for older products and
// WeChat Pay - and turns into decimals only where an answer or a text is
// written. Amounts are rounded to whole cents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvik::shop {

// Yuan per US dollar while the shop has set none (or a rate that is not positive).
inline constexpr double kDefaultExchangeRate = 6.7;

// 1999 -> 19.99, as a number on the wire.
double decimal(std::int64_t cents);
// 1999 -> "19.99", 500 -> "5.00", for texts and mails.
std::string decimal_text(std::int64_t cents);
// An amount in whole cents when it has at most two decimals (19.99 arrives as
// 1998.9999... cents); nullopt otherwise, or when it is not finite.
std::optional<std::int64_t> exact_cents(double amount);

// Dollar cents in yuan cents at `rate`, to the nearest cent.
std::int64_t yuan_cents(std::int64_t usd_cents, double rate);
// Yuan cents in dollar cents at `rate`, rounded up: the customer never pays less.
std::int64_t usd_cents(std::int64_t yuan_cents, double rate);

}  // namespace morvik::shop
