/*
 * AI providers, their sealed keys, feature assignments and usage records are kept in the database,
 * and each method does its work inside a single db_.read or db_.write call. Providers and keys
 * live in separate tables: provider reads join the key table only to get the key's length, and
 * only api_key reads the sealed text back and opens it. Models and prices are stored as JSON text
 * and parsed leniently when read. A usage record is written in two steps: begin_usage inserts it
 * as running, and finish_usage later fills in the results by id.
 */
#include "ai/ai_store.hpp"

#include <stdexcept>

namespace morvik::ai {

using nlohmann::json;
using store::Connection;
using store::Statement;

namespace {

// Column order must match the SELECT in providers() and provider(). Parsing runs without
// exceptions, so malformed models text yields no models and malformed prices text yields an empty
// object, rather than failing the whole list. Non-string array entries are dropped, so ["a", 3]
// gives just "a".
AiProvider provider_from(const Statement& row) {
  AiProvider p;
  p.id = row.integer(0);
  p.name = row.text(1);
  p.base_url = row.text(2);
  json models = json::parse(row.text(3), nullptr, false);
  if (models.is_array())
    for (const json& m : models)
      if (m.is_string()) p.models.push_back(m.get<std::string>());
  p.format = row.text(4);
  p.currency = row.text(5);
  p.priority = static_cast<int>(row.integer(6));
  p.enabled = row.integer(7) != 0;
  p.max_failures = static_cast<int>(row.integer(8));
  p.cooldown_seconds = static_cast<int>(row.integer(9));
  json prices = json::parse(row.text(10), nullptr, false);
  p.prices = prices.is_object() ? prices : json::object();
  // This is the joined key length, which the COALESCE turns into 0 when no key row exists.
  p.api_key_length = static_cast<std::size_t>(row.integer(11));
  return p;
}

// error_handler_t::replace substitutes invalid UTF-8 in model names instead of throwing during
// dump.
std::string models_text(const AiProvider& p) {
  return json(p.models).dump(-1, ' ', false, json::error_handler_t::replace);
}

// A prices value that is not an object is stored as {}, so provider_from always reads an object
// back.
std::string prices_text(const AiProvider& p) {
  return (p.prices.is_object() ? p.prices : json::object())
      .dump(-1, ' ', false, json::error_handler_t::replace);
}

// An empty key deletes the row instead of sealing an empty string, which is why api_key later
// returns an empty key for that provider. Otherwise the upsert keeps exactly one row per provider,
// replacing the sealed text, the plain key's length and the time.
void put_key(Connection& c, const SecretBox& secrets, std::int64_t id, std::string_view key) {
  if (key.empty()) {
    c.prepare("DELETE FROM ai_provider_keys WHERE provider_id = ?1").bind(1, id).run();
    return;
  }
  c.prepare(
       "INSERT INTO ai_provider_keys (provider_id, sealed, length, updated_at) VALUES (?1, ?2, ?3, ?4) "
       "ON CONFLICT (provider_id) DO UPDATE SET sealed = excluded.sealed, length = excluded.length, "
       "updated_at = excluded.updated_at")
      .bind(1, id)
      .bind(2, secrets.seal(key))
      .bind(3, static_cast<std::int64_t>(key.size()))
      .bind(4, store::now_ms())
      .run();
}

// Column order must match the SELECT in usage_of_run and recent_usage.
UsageRecord usage_from(const Statement& row) {
  UsageRecord r;
  r.id = row.integer(0);
  r.run_id = row.text(1);
  r.source = row.text(2);
  r.provider_id = row.optional_integer(3);
  r.provider = row.text(4);
  r.model = row.text(5);
  r.status = static_cast<int>(row.integer(6));
  r.step = static_cast<int>(row.integer(7));
  r.task = row.text(8);
  r.step_prompt = row.text(9);
  r.input_tokens = row.integer(10);
  r.output_tokens = row.integer(11);
  r.cache_read_tokens = row.integer(12);
  r.cache_write_tokens = row.integer(13);
  r.duration_ms = row.integer(14);
  r.first_token_ms = row.optional_integer(15);
  r.cost = row.real(16);
  r.currency = row.text(17);
  r.source_ip = row.optional_text(18);
  r.source_country = row.optional_text(19);
  r.error = row.optional_text(20);
  r.created_at = row.integer(21);
  return r;
}

}  // namespace

// A base address counts as local only with a single leading slash, so "//host/v1" is refused
// because it names a host rather than a path on this service.
void check_provider(const AiProvider& p) {
  if (p.name.empty()) throw std::invalid_argument("a provider needs a name");
  const std::string& url = p.base_url;
  bool absolute = url.starts_with("http://") || url.starts_with("https://");
  bool local = url.starts_with("/") && !url.starts_with("//");
  if (!absolute && !local)
    throw std::invalid_argument("the base address must start with http://, https:// or /");
  if (p.format != "openai" && p.format != "anthropic")
    throw std::invalid_argument("the format must be openai or anthropic");
  if (p.max_failures < 1) throw std::invalid_argument("maxFailures must be at least 1");
  if (p.cooldown_seconds < 0) throw std::invalid_argument("cooldownSeconds must not be negative");
}

// The sort by priority and then id makes equal priorities come back in ascending id order.
std::vector<AiProvider> AiStore::providers() const {
  return db_.read([](Connection& c) {
    auto stmt = c.prepare(
        "SELECT p.id, p.name, p.base_url, p.models, p.format, p.currency, p.priority, p.enabled, "
        "p.max_failures, p.cooldown_seconds, p.prices, COALESCE(k.length, 0) "
        "FROM ai_providers p LEFT JOIN ai_provider_keys k ON k.provider_id = p.id "
        "ORDER BY p.priority, p.id");
    std::vector<AiProvider> list;
    while (stmt.step()) list.push_back(provider_from(stmt));
    return list;
  });
}

// This uses the same columns and join as providers(), so provider_from can read rows from both.
std::optional<AiProvider> AiStore::provider(std::int64_t id) const {
  return db_.read([id](Connection& c) -> std::optional<AiProvider> {
    auto stmt = c.prepare(
        "SELECT p.id, p.name, p.base_url, p.models, p.format, p.currency, p.priority, p.enabled, "
        "p.max_failures, p.cooldown_seconds, p.prices, COALESCE(k.length, 0) "
        "FROM ai_providers p LEFT JOIN ai_provider_keys k ON k.provider_id = p.id WHERE p.id = ?1");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    return provider_from(stmt);
  });
}

// At most one row is stepped; the result is true when any provider exists, whether enabled or not.
bool AiStore::has_providers() const {
  return db_.read([](Connection& c) { return c.prepare("SELECT 1 FROM ai_providers LIMIT 1").step(); });
}

// check_provider runs before the write, so an invalid provider never reaches the database, and
// p.id is ignored. now is bound once as ?11 for both created_at and updated_at. The key is stored
// with the new id inside the same write call.
std::int64_t AiStore::add_provider(const AiProvider& p, std::string_view api_key) {
  check_provider(p);
  return db_.write([&](Connection& c) {
    std::int64_t now = store::now_ms();
    c.prepare(
         "INSERT INTO ai_providers (name, base_url, models, format, currency, priority, enabled, "
         "max_failures, "
         "cooldown_seconds, prices, created_at, updated_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)")
        .bind(1, p.name)
        .bind(2, p.base_url)
        .bind(3, models_text(p))
        .bind(4, p.format)
        .bind(5, p.currency)
        .bind(6, p.priority)
        .bind(7, p.enabled ? 1 : 0)
        .bind(8, p.max_failures)
        .bind(9, p.cooldown_seconds)
        .bind(10, prices_text(p))
        .bind(11, now)
        .run();
    std::int64_t id = c.last_insert_id();
    put_key(c, secrets_, id, api_key);
    return id;
  });
}

// Every column is overwritten from p, so callers must pass a complete provider, which is why
// AiSettings copies the stored prices first. When changes() is 0, no row has that id and the key
// is left untouched. A given empty key removes the stored key through put_key.
bool AiStore::update_provider(const AiProvider& p, std::optional<std::string_view> api_key) {
  check_provider(p);
  return db_.write([&](Connection& c) {
    c.prepare(
         "UPDATE ai_providers SET name = ?2, base_url = ?3, models = ?4, format = ?5, currency = ?6, "
         "priority = ?7, enabled = ?8, max_failures = ?9, cooldown_seconds = ?10, prices = ?11, "
         "updated_at = ?12 WHERE id = ?1")
        .bind(1, p.id)
        .bind(2, p.name)
        .bind(3, p.base_url)
        .bind(4, models_text(p))
        .bind(5, p.format)
        .bind(6, p.currency)
        .bind(7, p.priority)
        .bind(8, p.enabled ? 1 : 0)
        .bind(9, p.max_failures)
        .bind(10, p.cooldown_seconds)
        .bind(11, prices_text(p))
        .bind(12, store::now_ms())
        .run();
    if (c.changes() == 0) return false;
    if (api_key) put_key(c, secrets_, p.id, *api_key);
    return true;
  });
}

bool AiStore::set_enabled(std::int64_t id, bool enabled) {
  return db_.write([&](Connection& c) {
    c.prepare("UPDATE ai_providers SET enabled = ?2, updated_at = ?3 WHERE id = ?1")
        .bind(1, id)
        .bind(2, enabled ? 1 : 0)
        .bind(3, store::now_ms())
        .run();
    return c.changes() > 0;
  });
}

bool AiStore::delete_provider(std::int64_t id) {
  return db_.write([&](Connection& c) {
    c.prepare("DELETE FROM ai_providers WHERE id = ?1").bind(1, id).run();
    return c.changes() > 0;
  });
}

// Ids that match no provider are skipped without error, and all rows in the batch share one
// timestamp.
void AiStore::set_priorities(const std::vector<std::pair<std::int64_t, int>>& priorities) {
  db_.write([&](Connection& c) {
    std::int64_t now = store::now_ms();
    for (const auto& [id, priority] : priorities)
      c.prepare("UPDATE ai_providers SET priority = ?2, updated_at = ?3 WHERE id = ?1")
          .bind(1, id)
          .bind(2, priority)
          .bind(3, now)
          .run();
  });
}

// A missing key row gives an empty string. When a row exists, the sealed text is read inside the
// read call and opened after it, and the result of secrets_.open is returned as is.
std::optional<std::string> AiStore::api_key(std::int64_t id) const {
  auto sealed = db_.read([id](Connection& c) -> std::optional<std::string> {
    auto stmt = c.prepare("SELECT sealed FROM ai_provider_keys WHERE provider_id = ?1");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    return stmt.text(0);
  });
  if (!sealed) return std::string();
  return secrets_.open(*sealed);
}

// Assignments are ordered by feature name.
std::vector<FeatureAssignment> AiStore::assignments() const {
  return db_.read([](Connection& c) {
    auto stmt = c.prepare(
        "SELECT feature, provider_id, model, thinking FROM ai_feature_assignments ORDER BY feature");
    std::vector<FeatureAssignment> list;
    while (stmt.step())
      list.push_back(FeatureAssignment{stmt.text(0), stmt.optional_integer(1), stmt.text(2), stmt.text(3)});
    return list;
  });
}

std::optional<FeatureAssignment> AiStore::assignment(std::string_view feature) const {
  return db_.read([feature](Connection& c) -> std::optional<FeatureAssignment> {
    auto stmt = c.prepare(
        "SELECT feature, provider_id, model, thinking FROM ai_feature_assignments WHERE feature = ?1");
    stmt.bind(1, feature);
    if (!stmt.step()) return std::nullopt;
    return FeatureAssignment{stmt.text(0), stmt.optional_integer(1), stmt.text(2), stmt.text(3)};
  });
}

// An assignment holding only defaults (no provider, no model, thinking follow) deletes the row
// rather than storing it, so assignment() then returns none. Anything else is upserted, keyed by
// feature.
void AiStore::set_assignment(const FeatureAssignment& a) {
  if (a.feature.empty()) throw std::invalid_argument("an assignment needs a feature");
  if (a.thinking != "follow" && a.thinking != "on" && a.thinking != "off")
    throw std::invalid_argument("thinking must be follow, on or off");
  db_.write([&](Connection& c) {
    if (!a.provider_id && a.model.empty() && a.thinking == "follow") {
      c.prepare("DELETE FROM ai_feature_assignments WHERE feature = ?1").bind(1, a.feature).run();
      return;
    }
    c.prepare(
         "INSERT INTO ai_feature_assignments (feature, provider_id, model, thinking) VALUES (?1, ?2, ?3, ?4) "
         "ON CONFLICT (feature) DO UPDATE SET provider_id = excluded.provider_id, model = excluded.model, "
         "thinking = excluded.thinking")
        .bind(1, a.feature)
        .bind(2, a.provider_id)
        .bind(3, a.model)
        .bind(4, a.thinking)
        .run();
  });
}

// Status is fixed at 0 (running) in the SQL whatever r.status says, and tokens, cost and error are
// left for finish_usage to fill in. A created_at of 0 means now. The returned row id is what
// finish_usage later expects in record.id.
std::int64_t AiStore::begin_usage(UsageRecord r) {
  return db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO ai_usage (run_id, source, provider_id, provider, model, status, step, task, "
         "step_prompt, "
         "currency, source_ip, source_country, created_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")
        .bind(1, r.run_id)
        .bind(2, r.source)
        .bind(3, r.provider_id)
        .bind(4, r.provider)
        .bind(5, r.model)
        .bind(6, r.step)
        .bind(7, r.task)
        .bind(8, r.step_prompt)
        .bind(9, r.currency)
        .bind(10, r.source_ip)
        .bind(11, r.source_country)
        .bind(12, r.created_at ? r.created_at : store::now_ms())
        .run();
    return c.last_insert_id();
  });
}

// Only the result columns are updated, matched by r.id; run_id, source, provider, model, step and
// the prompt text keep the values set at begin. An id with no row updates nothing and raises no
// error.
void AiStore::finish_usage(const UsageRecord& r) {
  db_.write([&](Connection& c) {
    c.prepare(
         "UPDATE ai_usage SET status = ?2, input_tokens = ?3, output_tokens = ?4, cache_read_tokens = ?5, "
         "cache_write_tokens = ?6, duration_ms = ?7, first_token_ms = ?8, cost = ?9, currency = ?10, "
         "error = ?11 WHERE id = ?1")
        .bind(1, r.id)
        .bind(2, r.status)
        .bind(3, r.input_tokens)
        .bind(4, r.output_tokens)
        .bind(5, r.cache_read_tokens)
        .bind(6, r.cache_write_tokens)
        .bind(7, r.duration_ms)
        .bind(8, r.first_token_ms)
        .bind(9, r.cost)
        .bind(10, r.currency)
        .bind(11, r.error)
        .run();
  });
}

// Ordering by id returns a run's attempts in the order their records were begun.
std::vector<UsageRecord> AiStore::usage_of_run(std::string_view run_id) const {
  return db_.read([run_id](Connection& c) {
    auto stmt = c.prepare(
        "SELECT id, run_id, source, provider_id, provider, model, status, step, task, step_prompt, "
        "input_tokens, output_tokens, cache_read_tokens, cache_write_tokens, duration_ms, first_token_ms, "
        "cost, currency, source_ip, source_country, error, created_at "
        "FROM ai_usage WHERE run_id = ?1 ORDER BY id");
    stmt.bind(1, run_id);
    std::vector<UsageRecord> list;
    while (stmt.step()) list.push_back(usage_from(stmt));
    return list;
  });
}

// Rows are returned newest first by id, and the limit is bound exactly as given.
std::vector<UsageRecord> AiStore::recent_usage(int limit) const {
  return db_.read([limit](Connection& c) {
    auto stmt = c.prepare(
        "SELECT id, run_id, source, provider_id, provider, model, status, step, task, step_prompt, "
        "input_tokens, output_tokens, cache_read_tokens, cache_write_tokens, duration_ms, first_token_ms, "
        "cost, currency, source_ip, source_country, error, created_at "
        "FROM ai_usage ORDER BY id DESC LIMIT ?1");
    stmt.bind(1, limit);
    std::vector<UsageRecord> list;
    while (stmt.step()) list.push_back(usage_from(stmt));
    return list;
  });
}

}  // namespace morvik::ai
