// The sandbox model: a counterpart of the hosted AI providers, mounted in the
// service itself under /sandbox/ai/. It speaks both request styles the
// gateway's client speaks, checks the key it is given, counts tokens,
// streams its answers piece by piece, and does what tests tell it:
//
//   POST /sandbox/ai/v1/chat/completions   the "openai" style
//   POST /sandbox/ai/v1/messages           the "anthropic" style
//   POST /sandbox/ai/v1/embeddings         embeddings, "openai" style
//   POST /sandbox/ai/control    {"fail": n, "garbage": n, "cut": n, "delayMs": m, "model"?: name}
//       the next "fail" calls fail (HTTP 500, or 529 in the messages style),
//       the next "garbage" calls answer garbage, the next "cut" calls break
//       off after the first piece, and every call waits m ms first; with
//       "model", only calls for that model. Each control replaces the
//       earlier orders for the same model (or for all).
// A wrong key is refused with a message that repeats it, as careless
// providers do, so that the client's masking is put to the test.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "ai/ai_store.hpp"
#include "http/router.hpp"
#include "outside/ai/chat_client.hpp"
#include "store/database.hpp"

namespace morvik::sandbox {

inline constexpr std::string_view kAiCounterpartBase = "/sandbox/ai/v1";
inline constexpr std::string_view kAiControlPath = "/sandbox/ai/control";
inline constexpr std::string_view kSandboxModel = "sandbox-chat";
inline constexpr std::string_view kSandboxEmbeddingModel = "sandbox-embed";

struct AiCounterpartOptions {
  // The pause between streamed pieces, so that a reply visibly grows.
  std::chrono::milliseconds pace{20};
};

class AiCounterpart {
 public:
  AiCounterpart(store::Database& db, AiCounterpartOptions options) : db_(db), options_(options) {}

  // Calls with this key are answered from now on (kept as a hash).
  void accept_key(std::string_view key);

  http::HttpResponse answer(const http::HttpRequest& request, outside::ai::WireFormat format) const;
  http::HttpResponse control(const http::HttpRequest& request);
  // Lexical vectors, the same for the same text; fail and garbage orders hold.
  http::HttpResponse embeddings(const http::HttpRequest& request) const;

 private:
  bool accepts(std::string_view key) const;
  struct Orders {
    bool fail = false;
    bool garbage = false;
    bool cut = false;
    int delay_ms = 0;
  };
  Orders take_orders(const std::string& model) const;

  store::Database& db_;
  AiCounterpartOptions options_;
};

std::shared_ptr<AiCounterpart> add_ai_counterpart(http::Router& router, store::Database& db,
                                                  AiCounterpartOptions options = {});

// A provider base address that names the sandbox model: its path alone, or
// with the service's own origin in front.
bool is_ai_counterpart_address(std::string_view base_url);

// An empty provider list gets the sandbox model, once in each request style
// ("openai" first), each with a random key of its own. Sandbox providers whose
// stored key can no longer be opened get a new one.
void seed_ai_providers(ai::AiStore& store, AiCounterpart& counterpart);

}  // namespace morvik::sandbox
