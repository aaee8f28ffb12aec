// Service settings, each a JSON value under a key. The console edits them as
// text: a text that reads as JSON (true, 3, {"a":1}) is kept as that value,
// any other as a JSON string, and a string reads back without its quotes.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace morvik::store {

namespace setting {
inline constexpr const char* kCustomerServiceEnabled = "customer_service_enabled";
inline constexpr const char* kAppVersionManifest = "appVersionManifest";
inline constexpr const char* kExchangeRate = "exchangeRate";
inline constexpr const char* kAuditMode = "audit_mode";
inline constexpr const char* kAgentEnabled = "agent_enabled";
inline constexpr const char* kAdsEnabled = "ads_enabled";
inline constexpr const char* kAdsHomeEnabled = "ads_home_enabled";
inline constexpr const char* kAdsDetailEnabled = "ads_detail_enabled";
}  // namespace setting

struct SettingRow {
  std::string key;
  std::string value;  // as text
};

class SettingsStore {
 public:
  explicit SettingsStore(Database& db) : db_(db) {}

  std::optional<nlohmann::json> get(std::string_view key) const;
  void put(std::string_view key, const nlohmann::json& value);
  // False when there was no such key.
  bool remove(std::string_view key);
  // Every setting as text, by key.
  std::vector<SettingRow> rows() const;

  static nlohmann::json value_of_text(std::string_view text);
  static std::string text_of_value(const nlohmann::json& value);

  bool get_bool(std::string_view key, bool fallback) const;
  double get_number(std::string_view key, double fallback) const;

  // Yuan per US dollar: the shop's setting, or shop::kDefaultExchangeRate
  // while it has none (or one that is not positive).
  double exchange_rate() const;

 private:
  Database& db_;
};

}  // namespace morvik::store
