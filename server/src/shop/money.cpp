/*
 * Converts integer cents to decimals and text, checks that a decimal amount is a whole number of
 * cents, and converts between dollar and yuan cents at a yuan-per-dollar rate.
 */
#include "shop/money.hpp"

#include <cmath>

namespace morvik::shop {

double decimal(std::int64_t cents) {
  return static_cast<double>(cents) / 100.0;
}

std::string decimal_text(std::int64_t cents) {
  std::string sign = cents < 0 ? "-" : "";
  std::int64_t magnitude = cents < 0 ? -cents : cents;
  // Example: -5 gives sign "-", magnitude 5, fraction "5" padded to "05", so "-0.05".
  std::string fraction = std::to_string(magnitude % 100);
  return sign + std::to_string(magnitude / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
}

std::optional<std::int64_t> exact_cents(double amount) {
  if (!std::isfinite(amount) || std::fabs(amount) > 1e15) return std::nullopt;
  double cents = amount * 100;
  double whole = std::round(cents);
  // Allows a millionth of a cent of float error: 19.99 gives 1998.99999... and rounds to 1999,
  // while 19.995 is refused.
  if (std::fabs(cents - whole) > 1e-6) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

std::int64_t yuan_cents(std::int64_t usd_cents, double rate) {
  return std::llround(static_cast<double>(usd_cents) * rate);
}

std::int64_t usd_cents(std::int64_t yuan_cents, double rate) {
  // Example: 1000 fen at 6.7 is 149.25... dollar cents, rounded up to 150.
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(yuan_cents) / rate));
}

}  // namespace morvik::shop
