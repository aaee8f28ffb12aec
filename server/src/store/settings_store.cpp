#include "store/settings_store.hpp"

#include "shop/money.hpp"

namespace morvik::store {

std::optional<nlohmann::json> SettingsStore::get(std::string_view key) const {
  return db_.read([&](Connection& c) -> std::optional<nlohmann::json> {
    auto stmt = c.prepare("SELECT value FROM settings WHERE key = ?1");
    stmt.bind(1, key);
    if (!stmt.step()) return std::nullopt;
    auto value = nlohmann::json::parse(stmt.text(0), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  });
}

void SettingsStore::put(std::string_view key, const nlohmann::json& value) {
  db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
         "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at")
        .bind(1, key)
        .bind(2, value.dump())
        .bind(3, now_ms())
        .run();
  });
}

bool SettingsStore::get_bool(std::string_view key, bool fallback) const {
  auto value = get(key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

double SettingsStore::get_number(std::string_view key, double fallback) const {
  auto value = get(key);
  return value && value->is_number() ? value->get<double>() : fallback;
}

double SettingsStore::exchange_rate() const {
  double rate = get_number(setting::kExchangeRate, shop::kDefaultExchangeRate);
  return rate > 0 ? rate : shop::kDefaultExchangeRate;
}

}  // namespace morvik::store
