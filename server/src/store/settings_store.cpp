/*
 * Persists settings as JSON text in the settings table and converts between console text and JSON
 * values. get treats a stored value that does not parse the same as a missing one. rows instead
 * shows such a value raw, so every row stays visible. The typed getters fall back when a value is
 * missing or has the wrong type.
 */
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

bool SettingsStore::remove(std::string_view key) {
  return db_.write([&](Connection& c) {
    c.prepare("DELETE FROM settings WHERE key = ?1").bind(1, key).run();
    return c.changes() > 0;
  });
}

std::vector<SettingRow> SettingsStore::rows() const {
  return db_.read([](Connection& c) {
    auto stmt = c.prepare("SELECT key, value FROM settings ORDER BY key");
    std::vector<SettingRow> list;
    while (stmt.step()) {
      auto value = nlohmann::json::parse(stmt.text(1), nullptr, false);
      // A stored value that does not parse is shown as its raw text. A string value is shown
      // without its quotes.
      list.push_back({stmt.text(0), value.is_discarded() ? stmt.text(1) : text_of_value(value)});
    }
    return list;
  });
}

nlohmann::json SettingsStore::value_of_text(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, false);
  // Text that does not parse, and the text "null", are kept as strings. For example, "3" becomes
  // the number 3, "hi" becomes "hi", and "null" becomes the string "null".
  if (value.is_discarded() || value.is_null()) return std::string(text);
  return value;
}

std::string SettingsStore::text_of_value(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Invalid UTF-8 in a string is replaced instead of making dump throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool SettingsStore::get_bool(std::string_view key, bool fallback) const {
  auto value = get(key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

double SettingsStore::get_number(std::string_view key, double fallback) const {
  auto value = get(key);
  // is_number accepts integers too, so a stored 7 reads as 7.0.
  return value && value->is_number() ? value->get<double>() : fallback;
}

double SettingsStore::exchange_rate() const {
  double rate = get_number(setting::kExchangeRate, shop::kDefaultExchangeRate);
  // A stored 0 or a negative rate falls back to the default, just as a missing one does.
  return rate > 0 ? rate : shop::kDefaultExchangeRate;
}

}  // namespace morvik::store
