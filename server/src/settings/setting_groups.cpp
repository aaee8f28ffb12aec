/*
 * Maps a stored setting key to the editor group it belongs to. group_of trims the key, checks the
 * exact-key table, then walks the prefix table in order and returns the group of the first prefix
 * that starts the key, else "other". Every group either table names, and "other", appears in
 * setting_groups, which gives the display order.
 */
#include "settings/setting_groups.hpp"

#include <array>
#include <utility>

#include "util/text.hpp"

namespace morvik::settings {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Exact keys win over any prefix: rave_pet_enabled lands in feature_flags although the rave_
// prefix would put it in pet.
constexpr std::array kExact = {
    Entry{"admin_email", "general"},
    Entry{"api_key", "general"},
    Entry{"public_site_url", "general"},
    Entry{"audit_mode", "general"},
    Entry{"agent_enabled", "general"},
    Entry{"customer_service_enabled", "feature_flags"},
    Entry{"rave_pet_enabled", "feature_flags"},
    Entry{"github_token", "external_api"},
};

// In order: the more specific accs_ prefixes come before accs_ itself.
constexpr std::array kPrefixes = {
    Entry{"resend_", "email"},
    Entry{"xunhu_pay_", "pay_xunhu"},
    Entry{"nowpayments_", "pay_crypto"},
    Entry{"tron_", "wallet"},
    Entry{"collection_wallet_", "wallet"},
    Entry{"testnet_", "wallet"},
    Entry{"mainnet_", "wallet"},
    Entry{"blob_", "wallet"},
    Entry{"exchange_rate_", "external_api"},
    Entry{"translate_", "external_api"},
    Entry{"deepseek_", "external_api"},
    Entry{"capsolver_", "external_api"},
    Entry{"proxy_", "proxy"},
    Entry{"accs_login_", "accs_login"},
    Entry{"playwright_", "accs_login"},
    Entry{"accs_restock_", "accs_restock"},
    Entry{"accs_health_", "accs_health"},
    Entry{"accs_low_balance_", "accs_health"},
    Entry{"accs_alert_", "accs_health"},
    Entry{"accs_select_", "accs_health"},
    Entry{"accs_", "accs_sync"},
    Entry{"buyaccs_", "buyaccs"},
    Entry{"direct_", "feature_flags"},
    Entry{"sales_", "sales"},
    Entry{"support_", "support"},
    Entry{"kb_", "support"},
    Entry{"web_search_", "support"},
    Entry{"ai_auto_handoff", "support"},
    Entry{"telegram_", "support"},
    Entry{"lark_", "support"},
    Entry{"llm:", "support"},
    Entry{"rave_", "pet"},
    Entry{"holiday_copy", "pet"},
};

}  // namespace

// A function-local static built on first call; the returned reference stays valid for the rest of
// the program.
const std::vector<std::string_view>& setting_groups() {
  static const std::vector<std::string_view> groups = {
      "general",      "feature_flags", "email",      "pay_xunhu", "pay_crypto",   "wallet",
      "external_api", "proxy",         "accs_login", "accs_sync", "accs_restock", "accs_health",
      "buyaccs",      "sales",         "support",    "pet",       "other"};
  return groups;
}

// Trace: " accs_health_interval " trims to accs_health_interval, matches no exact key and hits
// accs_health_ before the generic accs_, giving accs_health. Entries without a trailing underscore
// (ai_auto_handoff, holiday_copy, llm:) also match any longer key they begin.
std::string_view group_of(std::string_view key) {
  key = util::trim(key);
  for (const auto& [exact, group] : kExact)
    if (key == exact) return group;
  for (const auto& [prefix, group] : kPrefixes)
    if (key.starts_with(prefix)) return group;
  // The returned view always points into the static tables or a literal, never into the caller's
  // key, so it outlives that key.
  return "other";
}

}  // namespace morvik::settings
