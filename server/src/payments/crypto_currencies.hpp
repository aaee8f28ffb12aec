// The crypto currencies the crypto provider accepts, with the smallest order
// each takes, its network and logo (nowpayments.payOptions), and how the
// sandbox quotes it and writes its addresses. Kept in the setting
// "nowpayments.currencies" as a JSON array; a sensible list applies until
// one is set.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/settings_store.hpp"

namespace morvik::payments {

struct CryptoCurrency {
  std::string value;    // the provider's code, "usdttrc20"
  std::string label;    // "USDT"
  std::string network;  // "TRC20 · Tron"; may be empty
  std::string icon;     // one glyph
  std::int64_t min_usd_cents = 0;
  std::optional<std::string> logo_url;
  // Quotation: US cents for one coin, and the decimals an amount carries.
  std::int64_t usd_price_cents = 100;
  int decimals = 6;
  // How the sandbox writes a deposit address: "tron", "evm", "bitcoin",
  // "litecoin", "solana", "ton" or "xrp".
  std::string address_style = "evm";
  // Transfers must carry a memo / destination tag.
  bool memo = false;
};

inline constexpr const char* kCurrenciesSetting = "nowpayments.currencies";

std::vector<CryptoCurrency> default_crypto_currencies();

// Throws std::invalid_argument naming the bad entry.
std::vector<CryptoCurrency> crypto_currencies_from_json(const nlohmann::json& list);
nlohmann::json crypto_currencies_to_json(const std::vector<CryptoCurrency>& list);

// One element of nowpayments.payOptions.
nlohmann::json pay_option_json(const CryptoCurrency& currency);

// The configured list, or the default one while none (or a broken one) is set.
std::vector<CryptoCurrency> configured_crypto_currencies(const store::SettingsStore& settings);

const CryptoCurrency* find_currency(const std::vector<CryptoCurrency>& list, std::string_view value);

// The amount of the currency worth `usd_cents`, rounded up to its decimals,
// as exact decimal text ("0.00016667").
std::string crypto_amount(const CryptoCurrency& currency, std::int64_t usd_cents);

}  // namespace morvik::payments
