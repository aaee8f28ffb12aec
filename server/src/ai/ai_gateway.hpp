// The one way the service calls AI models. A call goes to the provider its
// feature is assigned to, else down the chain of enabled providers (by
// priority, then id); a failed provider passes the call to the next one. A
// provider that failed maxFailures times in a row rests for cooldownSeconds.
// Every attempt leaves one usage record.
//
//   ai::AiAnswer answer = gateway.complete({.feature = "support",
//                                           .system = "...",
//                                           .messages = {{"user", "Hello"}}});
//   if (answer.ok) use(answer.text);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_store.hpp"
#include "outside/ai/chat_client.hpp"

namespace morvik::ai {

using outside::ai::TokenCounts;

struct AiMessage {
  std::string role;  // "user" or "assistant"
  std::string content;
};

struct AiRequest {
  std::string feature;  // recorded as the usage source; the key of its assignment
  std::string system;
  std::vector<AiMessage> messages;
  int max_tokens = 1024;
  // Set: the answer is streamed here piece by piece. Once a piece has been
  // handed out, a failure ends the call instead of trying another provider.
  std::function<void(std::string_view)> on_text;
  std::optional<std::string> country;    // the asking client's, two letters, when known
  std::optional<std::string> client_ip;  // likewise
  std::optional<std::string> run_id;     // groups the calls of one job; none: a new one
  int step = 1;                          // the call's place within its run
};

struct AiAnswer {
  bool ok = false;
  std::string text;
  // When not ok: why the last provider failed, or why none could be tried.
  std::string error;
  // Not ok, but text was streamed before the provider failed.
  bool partial = false;
  std::optional<std::int64_t> provider_id;
  std::string provider;
  std::string model;
  TokenCounts tokens;
  std::int64_t duration_ms = 0;
  double cost = 0;
  std::string currency;
  std::string run_id;
};

struct EmbedRequest {
  std::string feature;  // recorded as the usage source; the key of its assignment
  std::vector<std::string> inputs;
  std::optional<std::string> run_id = std::nullopt;
};

struct EmbedAnswer {
  bool ok = false;
  std::vector<std::vector<float>> vectors;  // one per input
  std::string model;                        // which made them: vectors of two models never mix
  std::string error;
  bool none_offered = false;  // no enabled provider has an embedding model
};

// A provider offers embeddings through the first of its models named as one
// ("text-embedding-3-small", "bge-m3-embed"...), in the "openai" style only.
std::optional<std::string> embedding_model_of(const AiProvider& provider);

struct GatewayOptions {
  outside::ai::Timeouts timeouts;
  std::function<std::int64_t()> clock;  // ms since the epoch; none: the wall clock
};

class AiGateway {
 public:
  AiGateway(store::Database& db, store::SecretBox secrets, GatewayOptions options = {});

  AiStore& store() { return store_; }

  // Where this service is reached ("http://127.0.0.1:8787"): providers whose
  // base address is a path ("/sandbox/ai/v1") are called there.
  void set_local_origin(std::string origin);

  // Thread-safe; blocks until an answer or every provider has failed.
  AiAnswer complete(const AiRequest& request);

  // As complete, down the same chain, skipping providers without an
  // embedding model; one usage record per attempt.
  EmbedAnswer embed(const EmbedRequest& request);

  // The provider's moment until which it rests; none when it is not resting.
  std::optional<std::int64_t> resting_until(std::int64_t provider_id) const;

 private:
  struct Candidate {
    AiProvider provider;
    std::string model;
    std::optional<bool> thinking;  // the feature's switch
  };
  struct Health {
    int failures_in_a_row = 0;
    std::int64_t resting_until = 0;
  };

  std::vector<Candidate> candidates(const std::string& feature) const;
  void note_success(std::int64_t provider_id);
  void note_failure(const AiProvider& provider);
  std::int64_t now() const;

  AiStore store_;
  GatewayOptions options_;
  mutable std::mutex mutex_;
  std::string local_origin_;
  std::map<std::int64_t, Health> health_;
};

// The cost of the tokens at the provider's prices for the model; 0 without prices.
double cost_of(const AiProvider& provider, std::string_view model, const TokenCounts& tokens);

}  // namespace morvik::ai
