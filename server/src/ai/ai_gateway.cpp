/*
 * Sends chat and embedding requests to the configured AI providers, trying candidates one by one
 * until one answers. complete and embed take their list from candidates: the feature's assigned
 * provider first, then every other enabled provider that is not resting. For each attempt, a usage
 * record is opened, the outside::ai call is made, and the record is finished with tokens and cost
 * or with the error. Each result then feeds note_success or note_failure, which keep the
 * per-provider health_ map. health_ and local_origin_ are shared between calls and are read and
 * written only under mutex_.
 */
#include "ai/ai_gateway.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "ai/ai_features.hpp"
#include "util/log.hpp"

namespace morvik::ai {

using nlohmann::json;
using outside::ai::ChatError;
using outside::ai::FailureKind;

namespace {

// Task summaries are cut to 2000 bytes; a rendered prompt over 64 KiB is rendered again with each
// message cut to 4000 bytes.
constexpr std::size_t kTaskBytes = 2000;
constexpr std::size_t kStepPromptBytes = 64 * 1024;
constexpr std::size_t kShortContentBytes = 4000;

// At most `limit` bytes, never ending inside a UTF-8 character.
std::string cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "…";
}

// Draws 8 random bytes from OpenSSL and writes them as 16 lowercase hex digits, high nibble first;
// throws when no random bytes are available.
std::string new_run_id() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  static const char* digits = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += digits[b >> 4];
    id += digits[b & 15];
  }
  return id;
}

// What the usage log shows for the call: the last thing the user side said.
std::string task_of(const AiRequest& request) {
  // Scans from the newest message backwards and takes the first one with role "user"; gives an
  // empty task when there is none.
  for (auto it = request.messages.rbegin(); it != request.messages.rend(); ++it)
    if (it->role == "user") return cut(it->content, kTaskBytes);
  return {};
}

// The messages as sent, for the log's detail view; long ones shortened.
std::string step_prompt_of(const AiRequest& request) {
  auto render = [&](std::size_t content_limit) {
    json list = json::array();
    if (!request.system.empty())
      list.push_back({{"role", "system"}, {"content", cut(request.system, content_limit)}});
    for (const AiMessage& m : request.messages)
      list.push_back({{"role", m.role}, {"content", cut(m.content, content_limit)}});
    // With the replace handler, invalid UTF-8 in message text comes out as U+FFFD instead of
    // making dump throw.
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  std::string full = render(kStepPromptBytes);
  // The first rendering cuts each message at 64 KiB; only if the whole list then exceeds 64 KiB is
  // it rendered again with each message cut to 4000 bytes.
  return full.size() <= kStepPromptBytes ? full : render(kShortContentBytes);
}

double price(const json& prices, const char* name, double fallback) {
  auto it = prices.find(name);
  // Missing, non-numeric or negative prices fall back to the given default.
  return it != prices.end() && it->is_number() && it->get<double>() >= 0 ? it->get<double>() : fallback;
}

std::string_view kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::unusable:
      return "unusable";
    case FailureKind::network:
      return "network";
    case FailureKind::timeout:
      return "timeout";
    case FailureKind::http_status:
      return "http_status";
    case FailureKind::malformed:
      return "malformed";
    case FailureKind::provider:
      return "provider";
  }
  // Reached only for a value outside the listed kinds.
  return "unknown";
}

}  // namespace

// Prices are per million tokens, keyed by model name. Cached reads and writes are taken out of the
// input count and priced at their own rates, which default to the input price. Example: input
// 1000, cache_read 400, cache_write 100, output 200, prices input 3 and output 15: (500·3 + 400·3
// + 100·3 + 200·15) / 1e6 = 0.006.
double cost_of(const AiProvider& provider, std::string_view model, const TokenCounts& tokens) {
  if (!provider.prices.is_object()) return 0;
  auto it = provider.prices.find(std::string(model));
  // A provider without prices, or a model it does not price, costs 0.
  if (it == provider.prices.end() || !it->is_object()) return 0;
  const json& p = *it;
  double input = price(p, "input", 0);
  double fresh =
      static_cast<double>(std::max<std::int64_t>(0, tokens.input - tokens.cache_read - tokens.cache_write));
  double total = fresh * input + static_cast<double>(tokens.cache_read) * price(p, "cacheRead", input) +
                 static_cast<double>(tokens.cache_write) * price(p, "cacheWrite", input) +
                 static_cast<double>(tokens.output) * price(p, "output", 0);
  return total / 1'000'000;
}

AiGateway::AiGateway(store::Database& db, store::SecretBox secrets, GatewayOptions options)
    : store_(db, std::move(secrets)), options_(std::move(options)) {
  // Times are milliseconds: rests are computed as cooldown seconds times 1000.
  if (!options_.clock) options_.clock = store::now_ms;
}

// Base for providers whose base_url starts with "/"; until it is set, such providers fail as
// unusable.
void AiGateway::set_local_origin(std::string origin) {
  std::lock_guard lock(mutex_);
  local_origin_ = std::move(origin);
}

std::int64_t AiGateway::now() const {
  return options_.clock();
}

std::optional<std::int64_t> AiGateway::resting_until(std::int64_t provider_id) const {
  std::lock_guard lock(mutex_);
  auto it = health_.find(provider_id);
  // A health entry whose rest has passed counts as not resting, though it stays in the map until
  // the next success.
  if (it == health_.end() || it->second.resting_until <= now()) return std::nullopt;
  return it->second.resting_until;
}

// Provider order otherwise follows store_.providers(); a provider without a model to call is left
// out.
std::vector<AiGateway::Candidate> AiGateway::candidates(const std::string& feature) const {
  std::vector<AiProvider> providers = store_.providers();
  std::optional<FeatureAssignment> assigned = store_.assignment(feature_of_source(feature));
  // Ids start at 1: 0 is no provider.
  const std::int64_t assigned_id = assigned ? assigned->provider_id.value_or(0) : 0;
  // The feature's thinking switch holds for whichever provider answers.
  std::optional<bool> thinking;
  // "follow" leaves thinking unset; "on" gives true, and any other value gives false.
  if (assigned && assigned->thinking != "follow") thinking = assigned->thinking == "on";
  // All usability checks compare against this one instant.
  std::int64_t t = now();
  std::lock_guard lock(mutex_);
  auto usable = [&](const AiProvider& p) {
    if (!p.enabled) return false;
    auto it = health_.find(p.id);
    return it == health_.end() || it->second.resting_until <= t;
  };
  std::vector<Candidate> list;
  for (const AiProvider& p : providers)
    if (p.id == assigned_id && usable(p)) {
      std::string model = !assigned->model.empty() ? assigned->model
                          : p.models.empty()       ? ""
                                                   : p.models.front();
      if (!model.empty()) list.push_back({p, model, thinking});
    }
  for (const AiProvider& p : providers)
    if (p.id != assigned_id && usable(p) && !p.models.empty())
      list.push_back({p, p.models.front(), thinking});
  return list;
}

void AiGateway::note_success(std::int64_t provider_id) {
  std::lock_guard lock(mutex_);
  // Erasing the entry resets the run of failures.
  health_.erase(provider_id);
}

// After its rest a provider gets one more chance; failing that, it rests again.
void AiGateway::note_failure(const AiProvider& provider) {
  std::lock_guard lock(mutex_);
  Health& health = health_[provider.id];
  // The counter is not reset when a rest begins, so after the rest a single further failure starts
  // a new one. Example: max_failures 3, cooldown 60: the third failure at t rests until t + 60000,
  // and failure four, after that, rests again.
  if (++health.failures_in_a_row >= provider.max_failures)
    health.resting_until = now() + std::int64_t{provider.cooldown_seconds} * 1000;
}

AiAnswer AiGateway::complete(const AiRequest& request) {
  AiAnswer answer;
  // A caller-given run_id groups several calls under one id in the usage log.
  answer.run_id = request.run_id.value_or(new_run_id());
  std::vector<Candidate> list = candidates(request.feature);
  if (list.empty()) {
    // The message tells apart having no providers from having none usable.
    answer.error = store_.has_providers() ? "every AI provider is switched off or resting after failures"
                                          : "no AI provider is configured";
    return answer;
  }
  const std::string task = task_of(request);
  const std::string step_prompt = step_prompt_of(request);
  std::vector<outside::ai::ChatMessage> messages;
  for (const AiMessage& m : request.messages) messages.push_back({m.role, m.content});
  std::string origin;
  {
    std::lock_guard lock(mutex_);
    // Copied once so every attempt uses the same origin.
    origin = local_origin_;
  }

  std::string streamed;
  for (const Candidate& candidate : list) {
    const AiProvider& p = candidate.provider;
    UsageRecord record;
    record.run_id = answer.run_id;
    record.source = request.feature;
    record.provider_id = p.id;
    record.provider = p.name;
    record.model = candidate.model;
    record.step = request.step;
    record.task = task;
    record.step_prompt = step_prompt;
    record.currency = p.currency;
    record.source_ip = request.client_ip;
    record.source_country = request.country;
    record.created_at = now();
    // The record is opened before the call and updated by finish_usage with the outcome.
    record.id = store_.begin_usage(record);
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
          .count();
    };

    try {
      outside::ai::ChatCall call;
      call.format =
          p.format == "anthropic" ? outside::ai::WireFormat::anthropic : outside::ai::WireFormat::openai;
      call.base_url = p.base_url;
      if (p.base_url.starts_with("/")) {
        if (origin.empty())
          throw ChatError(FailureKind::unusable, "this service's own address is not known yet");
        call.base_url = origin + p.base_url;
      }
      std::optional<std::string> key = store_.api_key(p.id);
      if (!key) throw ChatError(FailureKind::unusable, "the stored API key cannot be read; enter it again");
      call.api_key = std::move(*key);
      call.model = candidate.model;
      call.system = request.system;
      call.messages = messages;
      call.max_tokens = request.max_tokens;
      // Only the anthropic format carries the switch; other formats leave it unset.
      if (thinkable(p.format)) call.thinking = candidate.thinking;
      if (request.on_text)
        call.on_text = [&](std::string_view piece) {
          // Kept so that a failure after text reached the caller can return what was shown.
          streamed += piece;
          request.on_text(piece);
        };
      outside::ai::ChatAnswer got = outside::ai::send_chat(call, options_.timeouts);

      record.status = usage_status::success;
      record.input_tokens = got.tokens.input;
      record.output_tokens = got.tokens.output;
      record.cache_read_tokens = got.tokens.cache_read;
      record.cache_write_tokens = got.tokens.cache_write;
      record.duration_ms = elapsed();
      record.first_token_ms = got.first_text_ms;
      record.cost = cost_of(p, candidate.model, got.tokens);
      store_.finish_usage(record);
      note_success(p.id);

      answer.ok = true;
      answer.error.clear();
      answer.text = std::move(got.text);
      answer.provider_id = p.id;
      answer.provider = p.name;
      answer.model = candidate.model;
      answer.tokens = got.tokens;
      answer.duration_ms = record.duration_ms;
      // On success, the duration is this attempt's only, not the sum with earlier failed ones.
      answer.cost = record.cost;
      answer.currency = p.currency;
      return answer;
    } catch (const ChatError& e) {
      record.status = usage_status::error;
      record.duration_ms = elapsed();
      record.error = e.what();
      store_.finish_usage(record);
      note_failure(p);
      log::warn("ai.failure", "provider=" + std::to_string(p.id) + " model=" + candidate.model + " feature=" +
                                  request.feature + " kind=" + std::string(kind_name(e.kind())) +
                                  " reason=\"" + e.what() + "\"");
      // Overwritten on each failure, so when all attempts fail the answer names the last
      // provider's error.
      answer.error = p.name + ": " + e.what();
      answer.provider_id = p.id;
      answer.provider = p.name;
      answer.model = candidate.model;
      // Failed attempts' durations add up here.
      answer.duration_ms += record.duration_ms;
      // The caller has shown part of this answer: another provider's would not continue it.
      if (!streamed.empty()) {
        answer.partial = true;
        answer.text = std::move(streamed);
        return answer;
      }
    }
  }
  // Every candidate failed: ok stays false.
  return answer;
}

// Only OpenAI-format providers are asked for embeddings; the first model whose name contains
// "embed" is used.
std::optional<std::string> embedding_model_of(const AiProvider& provider) {
  if (provider.format != "openai") return std::nullopt;
  for (const std::string& model : provider.models)
    if (model.find("embed") != std::string::npos) return model;
  return std::nullopt;
}

EmbedAnswer AiGateway::embed(const EmbedRequest& request) {
  EmbedAnswer answer;
  const std::string run_id = request.run_id.value_or(new_run_id());
  std::optional<FeatureAssignment> assigned = store_.assignment(feature_of_source(request.feature));
  std::vector<std::pair<AiProvider, std::string>> list;
  // Candidates arrive in the same order as for chat and exclude disabled and resting providers; a
  // provider with no fitting embedding model is skipped.
  for (const Candidate& candidate : candidates(request.feature)) {
    // An assigned embedding model wins over the provider's own first one.
    const bool chosen = assigned && assigned->provider_id == candidate.provider.id &&
                        candidate.model.find("embed") != std::string::npos;
    // An assigned non-OpenAI provider falls through to embedding_model_of, which gives nothing, so
    // it is skipped.
    if (chosen && candidate.provider.format == "openai")
      list.emplace_back(candidate.provider, candidate.model);
    else if (auto model = embedding_model_of(candidate.provider))
      list.emplace_back(candidate.provider, *model);
  }
  if (list.empty()) {
    // Lets callers tell apart having no embedding provider from having every attempt fail.
    answer.none_offered = true;
    answer.error = "no enabled AI provider offers an embedding model";
    return answer;
  }
  std::string origin;
  {
    std::lock_guard lock(mutex_);
    origin = local_origin_;
  }
  for (const auto& [p, model] : list) {
    UsageRecord record;
    record.run_id = run_id;
    record.source = request.feature;
    record.provider_id = p.id;
    record.provider = p.name;
    record.model = model;
    // The first input stands for the task in the usage log.
    record.task = cut(request.inputs.empty() ? std::string() : request.inputs.front(), kTaskBytes);
    record.currency = p.currency;
    record.created_at = now();
    record.id = store_.begin_usage(record);
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
          .count();
    };
    try {
      outside::ai::EmbeddingCall call;
      call.base_url = p.base_url;
      if (p.base_url.starts_with("/")) {
        if (origin.empty())
          throw ChatError(FailureKind::unusable, "this service's own address is not known yet");
        call.base_url = origin + p.base_url;
      }
      std::optional<std::string> key = store_.api_key(p.id);
      if (!key) throw ChatError(FailureKind::unusable, "the stored API key cannot be read; enter it again");
      call.api_key = std::move(*key);
      call.model = model;
      call.inputs = request.inputs;
      outside::ai::EmbeddingAnswer got = outside::ai::send_embeddings(call, options_.timeouts);
      record.status = usage_status::success;
      record.input_tokens = got.input_tokens;
      record.duration_ms = elapsed();
      // Only input tokens are priced for embeddings.
      record.cost = cost_of(p, model, {.input = got.input_tokens});
      store_.finish_usage(record);
      note_success(p.id);
      answer.ok = true;
      answer.error.clear();
      answer.vectors = std::move(got.vectors);
      answer.model = model;
      return answer;
    } catch (const ChatError& e) {
      record.status = usage_status::error;
      record.duration_ms = elapsed();
      record.error = e.what();
      store_.finish_usage(record);
      note_failure(p);
      log::warn("ai.failure",
                "provider=" + std::to_string(p.id) + " model=" + model + " feature=" + request.feature +
                    " kind=" + std::string(kind_name(e.kind())) + " reason=\"" + e.what() + "\"");
      // No streaming here, so a failure always moves on to the next provider; the last error
      // remains when all fail.
      answer.error = p.name + ": " + e.what();
    }
  }
  return answer;
}

}  // namespace morvik::ai
