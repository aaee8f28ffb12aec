#include "store/secret_store.hpp"

namespace morvik::store {

namespace {

void write(Connection& c, const SecretBox& box, std::string_view key, std::string_view value) {
  c.prepare(
       "INSERT INTO secrets (key, value, sealed, updated_at) VALUES (?1, ?2, 1, ?3) "
       "ON CONFLICT (key) DO UPDATE SET value = excluded.value, sealed = 1, updated_at = excluded.updated_at")
      .bind(1, key)
      .bind(2, box.seal(value))
      .bind(3, now_ms())
      .run();
}

}  // namespace

std::optional<std::string> SecretStore::get(std::string_view key) const {
  return db_.write([&](Connection& c) -> std::optional<std::string> {
    auto stmt = c.prepare("SELECT value, sealed FROM secrets WHERE key = ?1");
    stmt.bind(1, key);
    if (!stmt.step()) return std::nullopt;
    std::string value = stmt.text(0);
    if (stmt.integer(1) != 0) return box_.open(value);
    write(c, box_, key, value);
    return value;
  });
}

void SecretStore::put(std::string_view key, std::string_view value) {
  db_.write([&](Connection& c) { write(c, box_, key, value); });
}

void SecretStore::remove(std::string_view key) {
  db_.write([&](Connection& c) { c.prepare("DELETE FROM secrets WHERE key = ?1").bind(1, key).run(); });
}

}  // namespace morvik::store
