// The AI gateway's storage: model providers (their keys sealed apart),
// which provider each AI feature uses, and one usage record per model call.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/secret_box.hpp"
#include "store/database.hpp"

namespace morvik::ai {

struct AiProvider {
  std::int64_t id = 0;
  std::string name;
  // "https://host/v1", or a path such as "/sandbox/ai/v1" on this service.
  std::string base_url;
  std::vector<std::string> models;  // the first is used unless a feature names another
  std::string format = "openai";    // "openai" or "anthropic" request style
  std::string currency = "¥";       // "$" or "¥": what its prices and costs are in
  int priority = 0;
  bool enabled = true;
  int max_failures = 3;       // failures in a row before a rest...
  int cooldown_seconds = 60;  // ...of this long
  // Per model: {"input", "output", "cacheRead", "cacheWrite"}, each per
  // million tokens in `currency`. A model without prices costs 0.
  nlohmann::json prices = nlohmann::json::object();
  std::size_t api_key_length = 0;  // read only: the key itself is never handed out
};

struct FeatureAssignment {
  std::string feature;
  std::optional<std::int64_t> provider_id;  // none: the chain's order
  std::string model;                        // empty: the provider's first
  std::string thinking = "follow";          // "follow", "on" or "off"
};

namespace usage_status {
inline constexpr int running = 0;
inline constexpr int success = 1;
inline constexpr int error = 2;
}  // namespace usage_status

struct UsageRecord {
  std::int64_t id = 0;
  std::string run_id;  // groups the calls of one job
  std::string source;  // the feature that called
  std::optional<std::int64_t> provider_id;
  std::string provider;  // its name at the time
  std::string model;
  int status = usage_status::running;
  int step = 1;
  std::string task;         // the request's text, shortened
  std::string step_prompt;  // JSON text of the messages sent
  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
  std::int64_t cache_read_tokens = 0;
  std::int64_t cache_write_tokens = 0;
  std::int64_t duration_ms = 0;
  std::optional<std::int64_t> first_token_ms;
  double cost = 0;
  std::string currency;
  std::optional<std::string> source_ip;
  std::optional<std::string> source_country;  // two letters
  std::optional<std::string> error;
  std::int64_t created_at = 0;
};

class AiStore {
 public:
  AiStore(store::Database& db, SecretBox secrets) : db_(db), secrets_(std::move(secrets)) {}

  // By ascending priority, then id.
  std::vector<AiProvider> providers() const;
  std::optional<AiProvider> provider(std::int64_t id) const;
  bool has_providers() const;
  // Throws std::invalid_argument for a provider that could never be called.
  std::int64_t add_provider(const AiProvider& provider, std::string_view api_key);
  // Replaces every field; the key only when one is given. False: no such provider.
  bool update_provider(const AiProvider& provider, std::optional<std::string_view> api_key = std::nullopt);
  bool set_enabled(std::int64_t id, bool enabled);
  bool delete_provider(std::int64_t id);
  // Each (id, priority) pair at once.
  void set_priorities(const std::vector<std::pair<std::int64_t, int>>& priorities);

  // The key for a call: empty when none is stored, none when the stored one
  // cannot be opened (the secrets key changed).
  std::optional<std::string> api_key(std::int64_t id) const;

  std::vector<FeatureAssignment> assignments() const;
  std::optional<FeatureAssignment> assignment(std::string_view feature) const;
  // An assignment without provider and with default thinking removes the row.
  void set_assignment(const FeatureAssignment& assignment);

  std::int64_t begin_usage(UsageRecord record);  // stored as running; its id
  void finish_usage(const UsageRecord& record);  // by record.id
  std::vector<UsageRecord> usage_of_run(std::string_view run_id) const;
  std::vector<UsageRecord> recent_usage(int limit) const;  // newest first

 private:
  store::Database& db_;
  SecretBox secrets_;
};

// Throws std::invalid_argument naming what is wrong.
void check_provider(const AiProvider& provider);

}  // namespace morvik::ai
