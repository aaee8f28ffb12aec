// The client for hosted language models, in the two request styles they
// speak: "openai" chat completions (POST {base}/chat/completions, bearer key)
// and "anthropic" messages (POST {base}/messages, x-api-key), each answered
// whole or streamed as server-sent events. One call is one HTTP request;
// retries and failover belong to the gateway above.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::outside::ai {

enum class WireFormat { openai, anthropic };

// "openai" or "anthropic"; none for anything else.
std::optional<WireFormat> wire_format_named(std::string_view name);
std::string_view name_of(WireFormat format);

struct ChatMessage {
  std::string role;  // "user" or "assistant"
  std::string content;
};

struct ChatCall {
  WireFormat format = WireFormat::openai;
  std::string base_url;  // e.g. "https://api.example.com/v1"; the style's path is appended
  std::string api_key;
  std::string model;
  std::string system;
  std::vector<ChatMessage> messages;
  int max_tokens = 1024;
  // Set: the model is told to think or not, where its style has a field for
  // it (anthropic); unset: the model's default.
  std::optional<bool> thinking;
  // Set: the answer is streamed, each piece of text handed here as it arrives.
  std::function<void(std::string_view)> on_text;
};

// Tokens as the provider counted them. Cached tokens are part of `input`.
struct TokenCounts {
  std::int64_t input = 0;
  std::int64_t output = 0;
  std::int64_t cache_read = 0;   // read from the provider's prompt cache
  std::int64_t cache_write = 0;  // written to it
};

struct ChatAnswer {
  std::string text;
  TokenCounts tokens;
  std::string stop_reason;     // as the provider named it: "stop", "end_turn", "length"...
  std::int64_t first_text_ms;  // from the request to the first piece of text
};

struct Timeouts {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{180'000};
  // A provider that sends nothing for this long has given up.
  std::chrono::seconds idle{60};
};

enum class FailureKind {
  unusable,     // the call cannot be made as given (address, messages)
  network,      // no connection, or it broke
  timeout,      //
  http_status,  // the provider answered with an error status
  malformed,    // an answer that does not read as its style says
  provider,     // a well-formed answer reporting an error
};

class ChatError : public std::runtime_error {
 public:
  ChatError(FailureKind kind, const std::string& message, int status = 0)
      : std::runtime_error(message), kind_(kind), status_(status) {}
  FailureKind kind() const { return kind_; }
  int status() const { return status_; }  // the HTTP status when there was one

 private:
  FailureKind kind_;
  int status_;
};

// Throws ChatError. The key never appears in a message: a provider that
// echoes it back has it masked.
ChatAnswer send_chat(const ChatCall& call, const Timeouts& timeouts = {});

// Embeddings, in the "openai" style only: POST {base}/embeddings, bearer key.
inline constexpr std::string_view kEmbeddingsPath = "/embeddings";

struct EmbeddingCall {
  std::string base_url;
  std::string api_key;
  std::string model;
  std::vector<std::string> inputs;
};

struct EmbeddingAnswer {
  std::vector<std::vector<float>> vectors;  // one per input, in order, all of one length
  std::int64_t input_tokens = 0;
};

// Throws ChatError, as send_chat does.
EmbeddingAnswer send_embeddings(const EmbeddingCall& call, const Timeouts& timeouts = {});

// The request's path and JSON body in the call's style.
std::string request_path(WireFormat format);
std::string request_body(const ChatCall& call);

}  // namespace morvik::outside::ai
