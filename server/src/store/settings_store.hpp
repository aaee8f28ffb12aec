// Service settings, each a JSON value under a key.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "store/database.hpp"

namespace morvik::store {

namespace setting {
inline constexpr const char* kCustomerServiceEnabled = "customerServiceEnabled";
inline constexpr const char* kAppVersionManifest = "appVersionManifest";
inline constexpr const char* kExchangeRate = "exchangeRate";
inline constexpr const char* kAuditMode = "auditMode";
}  // namespace setting

class SettingsStore {
 public:
  explicit SettingsStore(Database& db) : db_(db) {}

  std::optional<nlohmann::json> get(std::string_view key) const;
  void put(std::string_view key, const nlohmann::json& value);

  bool get_bool(std::string_view key, bool fallback) const;
  double get_number(std::string_view key, double fallback) const;

  // Yuan per US dollar: the shop's setting, or shop::kDefaultExchangeRate
  // while it has none (or one that is not positive).
  double exchange_rate() const;

 private:
  Database& db_;
};

}  // namespace morvik::store
