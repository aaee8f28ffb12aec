/*
 * Keeps the list of crypto currencies the shop accepts. It has a built-in default list, reads and
 * writes that list as JSON for the settings store, builds the entry shown to buyers for each
 * currency, and converts a US-cent amount into a coin amount. configured_crypto_currencies reads
 * the setting named kCurrenciesSetting and falls back to the defaults when it is absent or
 * invalid. find_currency looks an entry up by its value, which crypto_currencies_from_json keeps
 * unique.
 */
#include "payments/crypto_currencies.hpp"

#include <algorithm>
#include <stdexcept>

#include "shop/money.hpp"
#include "util/log.hpp"

namespace morvik::payments {

namespace {

// A round badge with the coin's glyph, inline, so the storefront and the
// wallet show it wherever they run (the desktop client's pages do not share
// the service's origin).
std::string logo(std::string_view colour, std::string_view glyph) {
  // The badge is built as SVG text and then turned into a data URL by percent-encoding every byte
  // outside a small safe set.
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'><circle cx='16' cy='16' r='16' fill='" +
      std::string(colour) +
      "'/><text x='16' y='21.5' font-family='Arial,Helvetica,sans-serif' font-size='16' font-weight='700' "
      "text-anchor='middle' fill='#ffffff'>" +
      std::string(glyph) + "</text></svg>";
  static const char* hex = "0123456789ABCDEF";
  std::string out = "data:image/svg+xml;charset=utf-8,";
  // Letters, digits and a few punctuation marks pass as they are, and spaces become %20. Every
  // other byte becomes %XX in upper-case hex: '<' becomes %3C, the '#' of a colour becomes %23,
  // and each byte of a multi-byte UTF-8 glyph is encoded on its own.
  for (unsigned char c : svg) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '\'' || c == '=' || c == '/' || c == ':' || c == ' ' || c == ',') {
      out += c == ' ' ? std::string("%20") : std::string(1, static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

CryptoCurrency currency(std::string value, std::string label, std::string network, std::string icon,
                        std::int64_t min_usd_cents, std::string_view colour, std::int64_t usd_price_cents,
                        int decimals, std::string address_style, bool memo = false) {
  CryptoCurrency c;
  c.value = std::move(value);
  c.label = std::move(label);
  c.network = std::move(network);
  // The logo is built from icon before icon is moved into the struct on the next line; swapping
  // the two would read a moved-from string.
  c.logo_url = logo(colour, icon);
  c.icon = std::move(icon);
  c.min_usd_cents = min_usd_cents;
  c.usd_price_cents = usd_price_cents;
  c.decimals = decimals;
  c.address_style = std::move(address_style);
  c.memo = memo;
  return c;
}

// A function-local static, built on first use; it holds the only address styles the JSON reader
// accepts.
const std::vector<std::string>& address_styles() {
  static const std::vector<std::string> styles = {"tron",   "evm", "bitcoin", "litecoin",
                                                  "solana", "ton", "xrp"};
  return styles;
}

}  // namespace

std::vector<CryptoCurrency> default_crypto_currencies() {
  // The arguments after the icon are the minimum in US cents, the badge colour, the price of one
  // whole coin in US cents, the decimals and the address style. For example, ETH has a 1000-cent
  // minimum at 350000 cents per coin with 8 decimals.
  return {
      currency("usdttrc20", "USDT", "TRC20 · Tron", "₮", 500, "#26A17B", 100, 6, "tron"),
      currency("usdterc20", "USDT", "ERC20 · Ethereum", "₮", 2000, "#26A17B", 100, 6, "evm"),
      currency("usdtbsc", "USDT", "BEP20 · BNB Chain", "₮", 500, "#26A17B", 100, 6, "evm"),
      currency("trx", "TRX", "Tron", "T", 300, "#EB0029", 25, 6, "tron"),
      currency("eth", "ETH", "Ethereum", "Ξ", 1000, "#627EEA", 350000, 8, "evm"),
      currency("bnbbsc", "BNB", "BNB Chain", "B", 500, "#F3BA2F", 60000, 8, "evm"),
      currency("sol", "SOL", "Solana", "◎", 500, "#9945FF", 15000, 8, "solana"),
      currency("btc", "BTC", "Bitcoin", "₿", 1000, "#F7931A", 6000000, 8, "bitcoin"),
      currency("ltc", "LTC", "Litecoin", "Ł", 300, "#345D9D", 8000, 8, "litecoin"),
      currency("ton", "TON", "", "◆", 300, "#0098EA", 500, 6, "ton", true),
      currency("xrp", "XRP", "XRP Ledger", "✕", 300, "#23292F", 60, 6, "xrp", true),
  };
}

std::vector<CryptoCurrency> crypto_currencies_from_json(const nlohmann::json& list) {
  if (!list.is_array()) throw std::invalid_argument("the currency list must be an array");
  std::vector<CryptoCurrency> out;
  for (const auto& entry : list) {
    // Errors name the entry by its value when it has one, otherwise by its position, so the third
    // entry is '#2'.
    std::string name = entry.is_object() && entry.contains("value") && entry["value"].is_string()
                           ? entry["value"].get<std::string>()
                           : "#" + std::to_string(out.size());
    auto bad = [&](const std::string& why) { return std::invalid_argument("currency " + name + ": " + why); };
    if (!entry.is_object()) throw bad("must be an object");
    CryptoCurrency c;
    auto text = [&](const char* key, bool required) -> std::string {
      auto it = entry.find(key);
      // A missing or null key counts as absent, but any other value that is not a string is an
      // error.
      if (it == entry.end() || it->is_null()) {
        if (required) throw bad(std::string(key) + " is required");
        return "";
      }
      if (!it->is_string()) throw bad(std::string(key) + " must be text");
      return it->get<std::string>();
    };
    auto whole = [&](const char* key, std::int64_t fallback, std::int64_t min, std::int64_t max) {
      auto it = entry.find(key);
      // A missing number takes the fallback, but a present null, fraction or out-of-range value is
      // rejected; decimals 9, for example, fails the 0 to 8 range.
      if (it == entry.end()) return fallback;
      if (!it->is_number_integer() || it->get<std::int64_t>() < min || it->get<std::int64_t>() > max)
        throw bad(std::string(key) + " must be a whole number from " + std::to_string(min) + " to " +
                  std::to_string(max));
      return it->get<std::int64_t>();
    };
    c.value = text("value", true);
    c.label = text("label", true);
    c.network = text("network", false);
    c.icon = text("icon", true);
    // Without logoUrl the entry has no logo at all; the generated badge is set only on the
    // built-in defaults.
    if (auto logo_url = text("logoUrl", false); !logo_url.empty()) c.logo_url = logo_url;
    c.min_usd_cents = whole("minUsdCents", 0, 0, 100'000'000);
    c.usd_price_cents = whole("usdPriceCents", 100, 1, 1'000'000'000'000);
    c.decimals = static_cast<int>(whole("decimals", 6, 0, 8));
    c.address_style = text("addressStyle", false);
    // An empty or missing addressStyle means evm.
    if (c.address_style.empty()) c.address_style = "evm";
    if (std::find(address_styles().begin(), address_styles().end(), c.address_style) ==
        address_styles().end())
      throw bad("unknown addressStyle " + c.address_style);
    if (auto it = entry.find("memo"); it != entry.end()) {
      if (!it->is_boolean()) throw bad("memo must be true or false");
      c.memo = it->get<bool>();
    }
    // A second entry with the same value fails the whole list.
    if (find_currency(out, c.value)) throw bad("listed twice");
    out.push_back(std::move(c));
  }
  return out;
}

nlohmann::json crypto_currencies_to_json(const std::vector<CryptoCurrency>& list) {
  auto out = nlohmann::json::array();
  for (const auto& c : list) {
    nlohmann::json entry = {{"value", c.value},
                            {"label", c.label},
                            {"network", c.network},
                            {"icon", c.icon},
                            {"minUsdCents", c.min_usd_cents},
                            {"usdPriceCents", c.usd_price_cents},
                            {"decimals", c.decimals},
                            {"addressStyle", c.address_style},
                            {"memo", c.memo}};
    // logoUrl is written only when set, and the keys match the reader's, so a list written here
    // reads back with the same fields.
    if (c.logo_url) entry["logoUrl"] = *c.logo_url;
    out.push_back(std::move(entry));
  }
  return out;
}

nlohmann::json pay_option_json(const CryptoCurrency& c) {
  nlohmann::json out = {
      {"value", c.value}, {"label", c.label}, {"icon", c.icon}, {"minUsd", shop::decimal(c.min_usd_cents)}};
  if (!c.network.empty()) out["network"] = c.network;
  if (c.logo_url) out["logoUrl"] = *c.logo_url;
  return out;
}

std::vector<CryptoCurrency> configured_crypto_currencies(const store::SettingsStore& settings) {
  // Only std::invalid_argument, the error the reader throws for a bad list, is caught and logged,
  // and the defaults are then used.
  if (auto configured = settings.get(kCurrenciesSetting)) {
    try {
      return crypto_currencies_from_json(*configured);
    } catch (const std::invalid_argument& e) {
      log::warn("payments.currencies", std::string("reason=\"") + e.what() + "\" using=default");
    }
  }
  return default_crypto_currencies();
}

const CryptoCurrency* find_currency(const std::vector<CryptoCurrency>& list, std::string_view value) {
  for (const auto& c : list)
    if (c.value == value) return &c;
  return nullptr;
}

std::string crypto_amount(const CryptoCurrency& currency, std::int64_t usd_cents) {
  // Units of 10^-decimals, rounded up so the customer never pays short. With at
  // most 8 decimals, any amount below 9e10 cents fits in 64 bits.
  if (usd_cents < 0 || usd_cents > 90'000'000'000) throw std::invalid_argument("amount out of range");
  // scale is 10 to the power of decimals, for example 100000000 for 8 decimals.
  std::int64_t scale = 1;
  for (int i = 0; i < currency.decimals; ++i) scale *= 10;
  // Adding price - 1 before dividing rounds up. For ETH (8 decimals, 350000 cents), 1000 cents
  // gives (100000000000 + 349999) / 350000 = 285715 units.
  std::int64_t units = (usd_cents * scale + currency.usd_price_cents - 1) / currency.usd_price_cents;
  std::string digits;
  for (std::int64_t u = units; u > 0; u /= 10) digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
  if (digits.empty()) digits = "0";
  auto decimals = static_cast<std::size_t>(currency.decimals);
  if (decimals == 0) return digits;
  // Zeros are padded in front so at least one digit stays before the point: 285715 becomes
  // 000285715, which then reads 0.00285715.
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  std::string text =
      digits.substr(0, digits.size() - decimals) + "." + digits.substr(digits.size() - decimals);
  // Trailing zeros and a bare point are dropped: 5000000 units of a 6-decimal coin gives 5.000000
  // and then 5.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace morvik::payments
