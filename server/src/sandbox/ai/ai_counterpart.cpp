#include "sandbox/ai/ai_counterpart.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <thread>
#include <variant>

#include "channel/payload_transformer.hpp"
#include "sandbox/ai/sandbox_model.hpp"
#include "support/knowledge_base.hpp"

namespace morvik::sandbox {

using http::HttpRequest;
using http::HttpResponse;
using nlohmann::json;
using outside::ai::WireFormat;

namespace {

// Upper bound for delayMs in control. The delay is slept inside the request handler, so it blocks
// that request for its whole length.
constexpr int kMaxDelayMs = 60'000;

// Only these hashes are stored, so accept_key and accepts both go through here and compare
// digests, never raw keys. A failed digest throws instead of returning a partial value.
std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  return channel::to_hex(digest, size);
}

// The key is a fixed prefix plus the hex of 24 bytes from OpenSSL's generator. If the generator
// fails, the function throws instead of returning a key.
std::string random_key() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  return "sk-sandbox-" + channel::to_hex(bytes, sizeof bytes);
}

// An error in the style's own shape.
HttpResponse failure(WireFormat format, int status, std::string_view type, std::string_view message) {
  // The anthropic style wraps the error under a top-level type of "error". The openai style has
  // only the error object, with message and type inside it.
  if (format == WireFormat::anthropic)
    return HttpResponse::json(status, {{"type", "error"}, {"error", {{"type", type}, {"message", message}}}});
  return HttpResponse::json(status, {{"error", {{"message", message}, {"type", type}}}});
}

// The text of a message's content: a string, or a list of text blocks.
std::optional<std::string> content_text(const json& content) {
  // A plain string is taken as is. For a list, every block must carry a string text, and the texts
  // are joined with no separator, so [{"text":"a"},{"text":"b"}] gives "ab". A single block
  // without text rejects the whole content.
  if (content.is_string()) return content.get<std::string>();
  if (!content.is_array()) return std::nullopt;
  std::string text;
  for (const json& block : content) {
    if (!block.is_object() || !block.contains("text") || !block["text"].is_string()) return std::nullopt;
    text += block["text"].get<std::string>();
  }
  return text;
}

// The request after checking, in one shape for both styles. max_tokens keeps 4096 only for openai
// requests that omit it, because anthropic requires it.
struct Question {
  std::string model;
  std::string system;
  std::vector<SandboxTurn> turns;
  std::int64_t max_tokens = 4096;
  bool stream = false;
  bool include_usage = false;
};

// The request as the style defines it; an error text when it is not one.
std::variant<Question, std::string> read_question(std::string_view body, WireFormat format) {
  // Parsing does not throw, so malformed JSON becomes a discarded value that fails the object
  // check and gets the same message.
  json request = json::parse(body, nullptr, false);
  if (!request.is_object()) return std::string("the body must be a JSON object");
  Question q;
  if (!request.contains("model") || !request["model"].is_string() ||
      request["model"].get<std::string>().empty())
    return std::string("model: a model name is required");
  q.model = request["model"].get<std::string>();
  if (!request.contains("messages") || !request["messages"].is_array() || request["messages"].empty())
    return std::string("messages: at least one message is required");
  for (const json& m : request["messages"]) {
    if (!m.is_object() || !m.contains("role") || !m["role"].is_string() || !m.contains("content"))
      return std::string("messages: each message needs a role and content");
    std::string role = m["role"].get<std::string>();
    auto text = content_text(m["content"]);
    if (!text) return std::string("messages: content must be text or a list of text blocks");
    // A system role is accepted only in the openai style. In the anthropic style the system text
    // comes from the top-level field instead.
    bool allowed =
        role == "user" || role == "assistant" || (format == WireFormat::openai && role == "system");
    if (!allowed) return "messages: unexpected role " + role;
    // Several system messages are joined with newlines: "A" then "B" gives "A\nB".
    if (role == "system")
      q.system += (q.system.empty() ? "" : "\n") + *text;
    else
      q.turns.push_back({role, *text});
  }
  // In this style no message can have the system role, so the top-level system simply sets the
  // text.
  if (format == WireFormat::anthropic) {
    if (request.contains("system")) {
      auto system = content_text(request["system"]);
      if (!system) return std::string("system: must be text or a list of text blocks");
      q.system = *system;
    }
    // front() is safe here: messages is non-empty, and in this style every message became a turn.
    if (q.turns.front().role != "user") return std::string("messages: the first message must be the user's");
    if (!request.contains("max_tokens")) return std::string("max_tokens: required");
  }
  if (request.contains("max_tokens")) {
    // Zero and negative values are refused, as is a number that is not a whole number.
    if (!request["max_tokens"].is_number_integer() || request["max_tokens"].get<std::int64_t>() < 1)
      return std::string("max_tokens: must be a positive whole number");
    q.max_tokens = request["max_tokens"].get<std::int64_t>();
  }
  if (request.contains("stream")) {
    if (!request["stream"].is_boolean()) return std::string("stream: must be true or false");
    q.stream = request["stream"].get<bool>();
  }
  // A stream_options that is not an object is ignored. include_usage matters only to the openai
  // stream.
  if (request.contains("stream_options") && request["stream_options"].is_object())
    q.include_usage = request["stream_options"].value("include_usage", false);
  return q;
}

// pieces are the stream chunks and text is their concatenation. input counts the system text plus
// the turns, and cached is the system part of it.
struct Reply {
  std::vector<std::string> pieces;
  std::string text;
  std::int64_t input = 0, cached = 0, output = 0;
  bool cut = false;     // stopped at max_tokens
  bool broken = false;  // breaks off after its pieces, as a dropped connection would
};

// Pieces are added until the next one would go past max_tokens. For example, pieces of 3, 3 and 3
// tokens with max_tokens 7 give two pieces, output 6 and cut set.
Reply reply_to(const Question& q) {
  Reply r;
  // The system text is always reported as cache-read tokens, so usage shows cached input whenever
  // a system prompt is present.
  r.cached = sandbox_tokens(q.system);
  r.input = r.cached;
  for (const SandboxTurn& turn : q.turns) r.input += sandbox_tokens(turn.content);
  for (std::string& piece : sandbox_pieces(sandbox_answer(q.system, q.turns))) {
    std::int64_t tokens = sandbox_tokens(piece);
    if (r.output + tokens > q.max_tokens) {
      r.cut = true;
      break;
    }
    r.output += tokens;
    r.text += piece;
    r.pieces.push_back(std::move(piece));
  }
  return r;
}

// A process-wide counter, atomic because requests may be answered at the same time. Ids start
// again from 1 in each process.
std::atomic<std::int64_t> next_answer_id{1};

std::string answer_id(std::string_view prefix) {
  return std::string(prefix) + std::to_string(next_answer_id++);
}

// In openai usage, prompt_tokens includes the cached part, and total is input plus output.
json openai_usage(const Reply& r) {
  return {{"prompt_tokens", r.input},
          {"completion_tokens", r.output},
          {"total_tokens", r.input + r.output},
          {"prompt_tokens_details", {{"cached_tokens", r.cached}}}};
}

// Anthropic's input_tokens leaves out the cached part: input 120 with 20 cached gives input_tokens
// 100 and cache_read_input_tokens 20. output is a parameter because message_start reports 1 while
// the final count goes in message_delta.
json anthropic_usage(const Reply& r, std::int64_t output) {
  return {{"input_tokens", r.input - r.cached},
          {"cache_read_input_tokens", r.cached},
          {"cache_creation_input_tokens", 0},
          {"output_tokens", output}};
}

HttpResponse whole_answer(const Question& q, const Reply& r, WireFormat format) {
  // A broken reply renders the full answer and keeps only the first half of its bytes, so the
  // client gets truncated JSON. The copy clears broken so the recursive call ends.
  if (r.broken) {
    HttpResponse half =
        whole_answer(q, Reply{r.pieces, r.text, r.input, r.cached, r.output, r.cut, false}, format);
    half.body.resize(half.body.size() / 2);
    return half;
  }
  if (format == WireFormat::anthropic)
    return HttpResponse::json(200, {{"id", answer_id("msg_sandbox_")},
                                    {"type", "message"},
                                    {"role", "assistant"},
                                    {"model", q.model},
                                    {"content", json::array({{{"type", "text"}, {"text", r.text}}})},
                                    {"stop_reason", r.cut ? "max_tokens" : "end_turn"},
                                    {"stop_sequence", nullptr},
                                    {"usage", anthropic_usage(r, r.output)}});
  return HttpResponse::json(
      200, {{"id", answer_id("chatcmpl-sandbox-")},
            {"object", "chat.completion"},
            {"created", std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count()},
            {"model", q.model},
            {"choices", json::array({{{"index", 0},
                                      {"message", {{"role", "assistant"}, {"content", r.text}}},
                                      {"finish_reason", r.cut ? "length" : "stop"}}})},
            {"usage", openai_usage(r)}});
}

// The event line is written only when a name is given, and a blank line ends each event. The
// replace handler keeps invalid UTF-8 in a text from throwing during dump.
std::string sse(const json& data, std::string_view name = {}) {
  std::string event = name.empty() ? "" : "event: " + std::string(name) + "\n";
  return event + "data: " + data.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
}

// The callback takes ownership of the reply and runs later, when the server writes the body. A
// false from any write means the client is gone, and the stream stops there.
HttpResponse streamed_answer(const Question& q, Reply reply, WireFormat format,
                             std::chrono::milliseconds pace) {
  HttpResponse response;
  response.set_header("Content-Type", "text/event-stream; charset=utf-8");
  response.set_header("Cache-Control", "no-store");
  response.stream = [q, r = std::move(reply), format, pace](http::ChunkWriter& writer) {
    // Sleeps pace between pieces, never before the first, and stops at the first write that fails.
    auto each_piece = [&](auto&& write_piece) {
      for (std::size_t i = 0; i < r.pieces.size(); ++i) {
        if (i > 0 && pace.count() > 0) std::this_thread::sleep_for(pace);
        if (!write_piece(r.pieces[i])) return false;
      }
      return true;
    };
    if (format == WireFormat::anthropic) {
      // The event order is message_start, content_block_start, ping, one delta per piece,
      // content_block_stop, message_delta, then message_stop.
      json start = {{"type", "message_start"},
                    {"message",
                     {{"id", answer_id("msg_sandbox_")},
                      {"type", "message"},
                      {"role", "assistant"},
                      {"model", q.model},
                      {"content", json::array()},
                      {"stop_reason", nullptr},
                      {"usage", anthropic_usage(r, 1)}}}};
      if (!writer.write(sse(start, "message_start")) ||
          !writer.write(sse({{"type", "content_block_start"},
                             {"index", 0},
                             {"content_block", {{"type", "text"}, {"text", ""}}}},
                            "content_block_start")) ||
          !writer.write(sse({{"type", "ping"}}, "ping")))
        return;
      bool sent = each_piece([&](const std::string& piece) {
        return writer.write(sse({{"type", "content_block_delta"},
                                 {"index", 0},
                                 {"delta", {{"type", "text_delta"}, {"text", piece}}}},
                                "content_block_delta"));
      });
      // A broken reply ends right after its deltas without the stop events, as a dropped
      // connection would.
      if (!sent || r.broken) return;
      // The writes are chained with &&, so the first failed write stops the rest.
      writer.write(sse({{"type", "content_block_stop"}, {"index", 0}}, "content_block_stop")) &&
          writer.write(sse(
              {{"type", "message_delta"},
               {"delta", {{"stop_reason", r.cut ? "max_tokens" : "end_turn"}, {"stop_sequence", nullptr}}},
               {"usage", {{"output_tokens", r.output}}}},
              "message_delta")) &&
          writer.write(sse({{"type", "message_stop"}}, "message_stop"));
      return;
    }
    // One id is shared by every chunk of this stream.
    std::string id = answer_id("chatcmpl-sandbox-");
    auto chunk = [&](json delta, json finish) {
      return json{
          {"id", id},
          {"object", "chat.completion.chunk"},
          {"model", q.model},
          {"choices", json::array({{{"index", 0}, {"delta", std::move(delta)}, {"finish_reason", finish}}})}};
    };
    // The first chunk carries only the role, with empty content.
    if (!writer.write(sse(chunk({{"role", "assistant"}, {"content", ""}}, nullptr)))) return;
    if (!each_piece([&](const std::string& piece) {
          return writer.write(sse(chunk({{"content", piece}}, nullptr)));
        }) ||
        r.broken)
      return;
    // The closing chunk has an empty delta and the finish reason, length when the reply was cut.
    if (!writer.write(sse(chunk(json::object(), r.cut ? "length" : "stop")))) return;
    // The usage chunk is sent only on request. Its choices list is empty.
    if (q.include_usage && !writer.write(sse({{"id", id},
                                              {"object", "chat.completion.chunk"},
                                              {"model", q.model},
                                              {"choices", json::array()},
                                              {"usage", openai_usage(r)}})))
      return;
    // Marks the end of the stream.
    writer.write("data: [DONE]\n\n");
  };
  return response;
}

// Deliberately malformed output with status 200. When streaming, it is events whose data is not
// valid JSON; otherwise it is an HTML page instead of JSON.
HttpResponse garbage(bool stream) {
  HttpResponse response;
  response.status = 200;
  if (stream) {
    response.set_header("Content-Type", "text/event-stream; charset=utf-8");
    response.body = "data: {\"choices\": [tr\n\nevent: content_block_delta\ndata: {oops\n\n";
  } else {
    response.set_header("Content-Type", "text/html; charset=utf-8");
    response.body = "<html><body>502 Bad Gateway (sandbox garbage)</body></html>";
  }
  return response;
}

}  // namespace

// INSERT OR IGNORE makes registering the same key twice harmless. Only the hash is kept.
void AiCounterpart::accept_key(std::string_view key) {
  db_.write([&](store::Connection& c) {
    c.prepare("INSERT OR IGNORE INTO sandbox_ai_keys (key_hash, created_at) VALUES (?1, ?2)")
        .bind(1, sha256_hex(key))
        .bind(2, store::now_ms())
        .run();
  });
}

// An empty key is refused without a query. step() is true when a matching row exists.
bool AiCounterpart::accepts(std::string_view key) const {
  if (key.empty()) return false;
  std::string hash = sha256_hex(key);
  return db_.read([&](store::Connection& c) {
    auto stmt = c.prepare("SELECT 1 FROM sandbox_ai_keys WHERE key_hash = ?1");
    stmt.bind(1, hash);
    return stmt.step();
  });
}

// The orders for this model, else those for every model; a failure or
// garbage answer used up.
AiCounterpart::Orders AiCounterpart::take_orders(const std::string& model) const {
  // ORDER BY model = '' sorts the row for this model before the catch-all '' row, so the catch-all
  // applies only when the model has none. fail comes before garbage, which comes before cut, and
  // each call uses up at most one of them. For example, garbage 2 and cut 1 give garbage, garbage,
  // then cut. delay_ms is not used up and applies to every request while it is set.
  return db_.write([&](store::Connection& c) {
    Orders orders;
    auto stmt = c.prepare(
        "SELECT model, fail, garbage, cut, delay_ms FROM sandbox_ai_control WHERE model IN (?1, '') "
        "ORDER BY model = '' LIMIT 1");
    stmt.bind(1, model);
    if (!stmt.step()) return orders;
    // The matched model, possibly '', so the decrement hits the row that was read.
    std::string row = stmt.text(0);
    orders.fail = stmt.integer(1) > 0;
    orders.garbage = !orders.fail && stmt.integer(2) > 0;
    orders.cut = !orders.fail && !orders.garbage && stmt.integer(3) > 0;
    orders.delay_ms = static_cast<int>(stmt.integer(4));
    if (orders.fail)
      c.prepare("UPDATE sandbox_ai_control SET fail = fail - 1 WHERE model = ?1").bind(1, row).run();
    else if (orders.garbage)
      c.prepare("UPDATE sandbox_ai_control SET garbage = garbage - 1 WHERE model = ?1").bind(1, row).run();
    else if (orders.cut)
      c.prepare("UPDATE sandbox_ai_control SET cut = cut - 1 WHERE model = ?1").bind(1, row).run();
    return orders;
  });
}

// The key is checked first, then the version header, then the body. Orders are taken only after
// all three pass, so invalid requests never use up an order.
HttpResponse AiCounterpart::answer(const HttpRequest& request, WireFormat format) const {
  std::string_view key;
  if (format == WireFormat::anthropic) {
    key = request.header("x-api-key");
  } else if (std::string_view auth = request.header("authorization"); auth.starts_with("Bearer ")) {
    // Skips "Bearer ", which is seven characters. Any other authorization form leaves the key
    // empty, and the empty key is refused.
    key = auth.substr(7);
  }
  if (!accepts(key))
    return failure(format, 401,
                   format == WireFormat::anthropic ? "authentication_error" : "invalid_request_error",
                   "invalid API key: " + std::string(key));
  if (format == WireFormat::anthropic && request.header("anthropic-version").empty())
    return failure(format, 400, "invalid_request_error", "anthropic-version: header is required");
  auto read = read_question(request.body, format);
  if (auto* problem = std::get_if<std::string>(&read))
    return failure(format, 400, "invalid_request_error", *problem);
  const Question& q = std::get<Question>(read);

  Orders orders = take_orders(q.model);
  if (orders.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(orders.delay_ms));
  // An ordered failure is 529 overloaded in the anthropic style and 500 in the openai style.
  if (orders.fail)
    return format == WireFormat::anthropic
               ? failure(format, 529, "overloaded_error", "the sandbox model is overloaded")
               : failure(format, 500, "server_error", "the sandbox model failed");
  if (orders.garbage) return garbage(q.stream);
  Reply reply = reply_to(q);
  // A cut order keeps at most the first piece and marks the reply broken. A stream stops after
  // that piece; a whole answer is sent half-written.
  if (orders.cut) {
    if (reply.pieces.size() > 1) reply.pieces.resize(1);
    reply.broken = true;
  }
  return q.stream ? streamed_answer(q, std::move(reply), format, options_.pace)
                  : whole_answer(q, reply, format);
}

// Embeddings exist only in the openai style, with a Bearer key.
HttpResponse AiCounterpart::embeddings(const HttpRequest& request) const {
  std::string_view auth = request.header("authorization");
  std::string_view key = auth.starts_with("Bearer ") ? auth.substr(7) : std::string_view();
  if (!accepts(key))
    return failure(WireFormat::openai, 401, "invalid_request_error", "invalid API key: " + std::string(key));
  json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("model") || !body["model"].is_string())
    return failure(WireFormat::openai, 400, "invalid_request_error", "model is required");
  json input = body.value("input", json());
  // A single string is treated as a list of one.
  if (input.is_string()) input = json::array({input});
  if (!input.is_array() || input.empty())
    return failure(WireFormat::openai, 400, "invalid_request_error", "input must be text or a list of texts");
  const std::string model = body["model"].get<std::string>();
  // The model name must contain "embed" to be accepted here.
  if (model.find("embed") == std::string::npos)
    return failure(WireFormat::openai, 400, "invalid_request_error", model + " is not an embedding model");
  Orders orders = take_orders(model);
  if (orders.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(orders.delay_ms));
  if (orders.fail)
    return failure(WireFormat::openai, 500, "server_error", "the sandbox model was told to fail");
  // The garbage answer's data is a string where a list is expected.
  if (orders.garbage) return HttpResponse::json(200, {{"object", "list"}, {"data", "garbage"}});
  json data = json::array();
  std::int64_t tokens = 0;
  // One entry that is not a string rejects the whole request, even when earlier entries are valid.
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (!input[i].is_string())
      return failure(WireFormat::openai, 400, "invalid_request_error",
                     "input must be text or a list of texts");
    const std::string& text = input[i].get_ref<const std::string&>();
    // A rough token estimate: bytes divided by four, plus one. A 10-byte text counts as 3.
    tokens += static_cast<std::int64_t>(text.size() / 4 + 1);
    data.push_back({{"object", "embedding"}, {"index", i}, {"embedding", support::hashed_embedding(text)}});
  }
  return HttpResponse::json(200, {{"object", "list"},
                                  {"data", std::move(data)},
                                  {"model", model},
                                  {"usage", {{"prompt_tokens", tokens}, {"total_tokens", tokens}}}});
}

// Every posted value replaces the stored one. fail, garbage and cut must each be 0..1000 and
// delayMs 0..60000.
HttpResponse AiCounterpart::control(const HttpRequest& request) {
  json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return HttpResponse::error(400, "the body must be a JSON object");
  // An absent field counts as 0. A value that is not a whole number, or is out of range, gives
  // nullopt.
  auto count = [&](const char* name, std::int64_t max) -> std::optional<std::int64_t> {
    if (!body.contains(name)) return 0;
    const json& v = body[name];
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > max)
      return std::nullopt;
    return v.get<std::int64_t>();
  };
  auto fail = count("fail", 1000), junk = count("garbage", 1000), cut = count("cut", 1000),
       delay = count("delayMs", kMaxDelayMs);
  if (!fail || !junk || !cut || !delay)
    return HttpResponse::error(400, "fail, garbage and cut must be 0..1000, delayMs 0..60000");
  // With no model, the row is stored under '', the catch-all that take_orders falls back to.
  std::string model;
  if (body.contains("model")) {
    if (!body["model"].is_string()) return HttpResponse::error(400, "model must be text");
    model = body["model"].get<std::string>();
  }
  // The upsert rewrites the whole row, so counters left out of the body are reset to zero instead
  // of kept.
  db_.write([&](store::Connection& c) {
    c.prepare(
         "INSERT INTO sandbox_ai_control (model, fail, garbage, cut, delay_ms) VALUES (?1, ?2, ?3, ?4, ?5) "
         "ON CONFLICT (model) DO UPDATE SET fail = excluded.fail, garbage = excluded.garbage, "
         "cut = excluded.cut, delay_ms = excluded.delay_ms")
        .bind(1, model)
        .bind(2, *fail)
        .bind(3, *junk)
        .bind(4, *cut)
        .bind(5, *delay)
        .run();
  });
  return HttpResponse::json(200, {{"ok", true}});
}

// Each route captures the shared pointer, so the counterpart lives as long as the router keeps its
// routes. All four routes are public and read the raw body.
std::shared_ptr<AiCounterpart> add_ai_counterpart(http::Router& router, store::Database& db,
                                                  AiCounterpartOptions options) {
  auto counterpart = std::make_shared<AiCounterpart>(db, options);
  std::string base(kAiCounterpartBase);
  router.add(
      {"POST", base + outside::ai::request_path(WireFormat::openai), access::Access::Public, http::Body::raw},
      [counterpart](const http::Call& call) {
        return counterpart->answer(call.request, WireFormat::openai);
      });
  router.add({"POST", base + outside::ai::request_path(WireFormat::anthropic), access::Access::Public,
              http::Body::raw},
             [counterpart](const http::Call& call) {
               return counterpart->answer(call.request, WireFormat::anthropic);
             });
  router.add(
      {"POST", base + std::string(outside::ai::kEmbeddingsPath), access::Access::Public, http::Body::raw},
      [counterpart](const http::Call& call) { return counterpart->embeddings(call.request); });
  router.add({"POST", std::string(kAiControlPath), access::Access::Public, http::Body::raw},
             [counterpart](const http::Call& call) { return counterpart->control(call.request); });
  return counterpart;
}

// Trailing slashes are ignored. The address matches when it is the base path itself, or an http(s)
// origin with no path of its own followed by the base path; a slash after the host makes it fail.
bool is_ai_counterpart_address(std::string_view base_url) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  if (base_url == kAiCounterpartBase) return true;
  if (!base_url.ends_with(kAiCounterpartBase)) return false;
  std::string_view origin = base_url.substr(0, base_url.size() - kAiCounterpartBase.size());
  return (origin.starts_with("http://") || origin.starts_with("https://")) &&
         origin.find('/', origin.find("//") + 2) == std::string_view::npos;
}

// When providers already exist, only sandbox providers whose key can no longer be read get a fresh
// key. Otherwise two providers are created, openai with priority 1 and anthropic with priority 2.
void seed_ai_providers(ai::AiStore& store, AiCounterpart& counterpart) {
  if (store.has_providers()) {
    // Keys sealed under a secrets key that is gone: the sandbox's own get new ones.
    for (const ai::AiProvider& provider : store.providers())
      if (provider.base_url == kAiCounterpartBase && !store.api_key(provider.id)) {
        std::string key = random_key();
        counterpart.accept_key(key);
        store.update_provider(provider, key);
      }
    return;
  }
  int priority = 1;
  for (const char* format : {"openai", "anthropic"}) {
    ai::AiProvider provider;
    provider.name = std::string("Sandbox (") + format + ")";
    provider.base_url = std::string(kAiCounterpartBase);
    provider.models = {std::string(kSandboxModel)};
    provider.format = format;
    provider.currency = "$";
    provider.priority = priority++;
    // Prices so that the usage panel has costs to show.
    provider.prices = {{std::string(kSandboxModel), {{"input", 0.5}, {"output", 1.5}, {"cacheRead", 0.05}}}};
    // Only the openai provider lists the embedding model, because embeddings are served only in
    // that style.
    if (provider.format == "openai") {
      provider.models.emplace_back(kSandboxEmbeddingModel);
      provider.prices[std::string(kSandboxEmbeddingModel)] = {{"input", 0.02}};
    }
    // Each provider gets its own key, registered with the counterpart before the provider is
    // stored.
    std::string key = random_key();
    counterpart.accept_key(key);
    store.add_provider(provider, key);
  }
}

}  // namespace morvik::sandbox
