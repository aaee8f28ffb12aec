#include "store/idempotency_store.hpp"

#include <openssl/evp.h>

#include "shop/refusal.hpp"

namespace morvik::store {

namespace {

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr))
    throw StoreError("sha256 failed");
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

bool is_valid_key(std::string_view key) {
  if (key.size() > 128) return false;
  for (unsigned char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

nlohmann::json IdempotencyStore::once(std::string_view scope, std::string_view key,
                                      const nlohmann::json& request,
                                      const std::function<nlohmann::json()>& first) const {
  if (key.empty()) return first();
  if (!is_valid_key(key))
    throw shop::Refusal(shop::Reason::invalid,
                        "Idempotency-Key must be 1 to 128 letters, digits, \"-\" or \"_\"");
  // Object members are kept sorted, so the same request always hashes the same.
  const std::string hash = sha256_hex(request.dump());
  std::lock_guard lock(stripes_[std::hash<std::string_view>{}(key) % stripes_.size()]);

  const std::int64_t now = now_ms();
  auto kept = db_.read([&](Connection& c) -> std::optional<std::pair<std::string, std::string>> {
    auto stmt = c.prepare(
        "SELECT request_hash, answer FROM idempotency_keys WHERE scope = ?1 AND key = ?2 AND created_at > "
        "?3");
    stmt.bind(1, scope).bind(2, key).bind(3, now - kKeepMs);
    if (!stmt.step()) return std::nullopt;
    return std::pair{stmt.text(0), stmt.text(1)};
  });
  if (kept) {
    if (kept->first != hash)
      throw shop::Refusal(shop::Reason::conflict,
                          "This Idempotency-Key was already used for a different request; make a new key");
    // No answer under the lock: the service stopped while the first request ran,
    // and whether it went through is unknown. Running it again could buy twice.
    if (kept->second.empty())
      throw shop::Refusal(shop::Reason::conflict,
                          "The first request with this Idempotency-Key was interrupted; check your orders, "
                          "then try again with a new key");
    return nlohmann::json::parse(kept->second);
  }

  // Marked before it runs, so a crash in between leaves the mark, not a second chance.
  auto keep = [&](const std::string& answer) {
    db_.write([&](Connection& c) {
      c.prepare("DELETE FROM idempotency_keys WHERE created_at <= ?1").bind(1, now - kKeepMs).run();
      c.prepare(
           "INSERT OR REPLACE INTO idempotency_keys (scope, key, request_hash, answer, created_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5)")
          .bind(1, scope)
          .bind(2, key)
          .bind(3, hash)
          .bind(4, answer)
          .bind(5, now)
          .run();
    });
  };
  keep("");
  nlohmann::json answer;
  try {
    answer = first();
  } catch (...) {
    // Refused or failed: nothing happened, the same key may try again.
    db_.write([&](Connection& c) {
      c.prepare("DELETE FROM idempotency_keys WHERE scope = ?1 AND key = ?2")
          .bind(1, scope)
          .bind(2, key)
          .run();
    });
    throw;
  }
  keep(answer.dump());
  return answer;
}

}  // namespace morvik::store
