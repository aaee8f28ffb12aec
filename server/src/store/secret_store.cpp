/*
 * Reads and writes values in the secrets table through the Database read and write callbacks.
 * Values are stored and returned exactly as given. put is an upsert that also refreshes
 * updated_at, and remove quietly does nothing when the key is absent.
 */
#include "store/secret_store.hpp"

namespace morvik::store {

std::optional<std::string> SecretStore::get(std::string_view key) const {
  return db_.read([&](Connection& c) -> std::optional<std::string> {
    auto stmt = c.prepare("SELECT value FROM secrets WHERE key = ?1");
    stmt.bind(1, key);
    if (!stmt.step()) return std::nullopt;
    return stmt.text(0);
  });
}

void SecretStore::put(std::string_view key, std::string_view value) {
  db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO secrets (key, value, updated_at) VALUES (?1, ?2, ?3) "
         "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at")
        .bind(1, key)
        .bind(2, value)
        .bind(3, now_ms())
        .run();
  });
}

void SecretStore::remove(std::string_view key) {
  db_.write([&](Connection& c) { c.prepare("DELETE FROM secrets WHERE key = ?1").bind(1, key).run(); });
}

}  // namespace morvik::store
