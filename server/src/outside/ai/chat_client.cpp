/*
 * Sends one chat or embedding request to a hosted model provider through libcurl and turns the
 * reply into a ChatAnswer or EmbeddingAnswer. send_chat first checks the call, then builds the
 * body and headers in the chosen style and hands them to perform. During the transfer, on_body
 * either feeds a streamed 2xx answer to an EventStreamReader or collects one whole body. A
 * per-style AnswerReader turns those events, or the whole body, into text, a stop reason and token
 * counts, and take() hands the result over at the end. Every failure leaves as a ChatError whose
 * message has the API key masked out.
 */
#include "outside/ai/chat_client.hpp"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "outside/ai/event_stream.hpp"

namespace morvik::outside::ai {

using nlohmann::json;

namespace {

// Sent as the anthropic-version header on every messages-style request.
constexpr const char* kAnthropicVersion = "2023-06-01";
// Answers are text; anything bigger is not an answer.
constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;
// Error texts are cut to this many bytes before the key is masked out of them.
constexpr std::size_t kMaxErrorText = 300;

using Clock = std::chrono::steady_clock;

// Returns the named member only when it is a positive integer, else 0. A missing member, a
// non-object, or a negative, fractional or string count all read as 0, so token counts never go
// below zero.
std::int64_t count(const json& object, const char* name) {
  if (!object.is_object()) return 0;
  auto it = object.find(name);
  return it != object.end() && it->is_number_integer() && it->get<std::int64_t>() > 0
             ? it->get<std::int64_t>()
             : 0;
}

// The member, or null when there is none (or no object to hold it).
json member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it != object.end() ? *it : json(nullptr);
}

// Returns the member as a string, or empty when it is absent, is not a string, or object is not an
// object.
std::string text_member(const json& object, const char* name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The key must not travel further than the request: a provider may quote it
// in an error message.
std::string without_key(std::string text, const std::string& key) {
  // Cuts the text to kMaxErrorText bytes plus an ellipsis, then replaces every occurrence of the
  // key with "***". Keys shorter than 4 characters are left unmasked.
  if (text.size() > kMaxErrorText) text = text.substr(0, kMaxErrorText) + "…";
  if (key.size() >= 4)
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), "***");
  return text;
}

// The message of an error answer in either style: {"error": {"message"}}
// or {"error": "text"}, else the start of the body.
std::string error_message(std::string_view body) {
  // Parses without exceptions, so a body that is not JSON becomes a discarded value, fails every
  // object check below and falls through to the raw start.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_object() && parsed.contains("error")) {
    const json& error = parsed["error"];
    if (error.is_string()) return error.get<std::string>();
    if (std::string message = text_member(error, "message"); !message.empty()) return message;
    if (std::string type = text_member(error, "type"); !type.empty()) return type;
  }
  if (std::string message = text_member(parsed, "message"); !message.empty()) return message;
  // Takes up to 120 bytes of the raw body and turns control characters into spaces, so
  // "<html>\n<body>" becomes "<html> <body>" and the message stays on one line.
  std::string start(body.substr(0, 120));
  for (char& c : start)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return start.empty() ? "no details" : start;
}

// Consecutive messages of one role are joined and the conversation starts
// with the buyer's side, as the messages style requires.
json anthropic_messages(const std::vector<ChatMessage>& messages) {
  json list = json::array();
  for (const ChatMessage& m : messages) {
    // Roles other than user and assistant are dropped here; request_body sends the system prompt
    // in its own field.
    if (m.role != "user" && m.role != "assistant") continue;
    if (list.empty() && m.role != "user") continue;
    // Joins a message onto the previous one when the roles repeat, e.g. user "a", user "b",
    // assistant "c" becomes user "a\n\nb", assistant "c".
    if (!list.empty() && list.back()["role"] == m.role) {
      list.back()["content"] = list.back()["content"].get<std::string>() + "\n\n" + m.content;
    } else {
      list.push_back({{"role", m.role}, {"content", m.content}});
    }
  }
  return list;
}

// ------------------------------------------------------------- answers ----

// Reads one answer, whole or streamed, in one style.
class AnswerReader {
 public:
  // Holds the call by reference, so the ChatCall must outlive the reader, because add_text calls
  // its on_text.
  explicit AnswerReader(const ChatCall& call, Clock::time_point start) : call_(call), start_(start) {}
  virtual ~AnswerReader() = default;
  // Takes one server-sent event of a streamed answer; subclasses set done_ when their style's end
  // marker arrives.
  virtual void event(const StreamEvent& event) = 0;
  // Reads a non-streamed answer body in full and sets done_.
  virtual void whole(std::string_view body) = 0;
  // Throws when a stream ended before its end was announced.
  void finish_stream() {
    // done_ is set only by an end marker ([DONE] or message_stop) or by whole().
    if (!done_)
      throw ChatError(FailureKind::malformed, "the answer stream ended before the answer was complete");
  }
  // Moves the answer out, so it is called once, after the transfer. If no text ever came,
  // first_text_ms becomes the time until now, which for an empty answer is the whole request time.
  ChatAnswer take() {
    if (answer_.first_text_ms < 0) answer_.first_text_ms = elapsed();
    return std::move(answer_);
  }

 protected:
  // Milliseconds since the request started, used for first_text_ms.
  std::int64_t elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }
  // Skips empty pieces so they neither stamp first_text_ms nor reach on_text. An exception thrown
  // by on_text propagates out through on_body, and perform reports it as unusable.
  void add_text(std::string_view text) {
    if (text.empty()) return;
    if (answer_.first_text_ms < 0) answer_.first_text_ms = elapsed();
    answer_.text += text;
    if (call_.on_text) call_.on_text(text);
  }
  // Any non-null top-level error member turns an otherwise readable answer into a provider
  // failure, quoting the provider's message from the same text.
  json parse(std::string_view text) const {
    json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_object()) throw ChatError(FailureKind::malformed, "the answer is not a JSON object");
    if (parsed.contains("error") && !parsed["error"].is_null())
      throw ChatError(FailureKind::provider, "the provider reported an error: " + error_message(text));
    return parsed;
  }

  const ChatCall& call_;
  Clock::time_point start_;
  // first_text_ms starts at -1, meaning no text has arrived yet.
  ChatAnswer answer_{{}, {}, {}, -1};
  // Once set, later events are ignored.
  bool done_ = false;
};

class OpenAiReader : public AnswerReader {
 public:
  using AnswerReader::AnswerReader;

  // Usage is read before choices, so a chunk that carries only counts, with a null or empty
  // choices list, still records them.
  void event(const StreamEvent& event) override {
    if (done_) return;
    // [DONE] is not JSON, so it has to be recognised before parse() would reject it.
    if (event.data == "[DONE]") {
      done_ = true;
      return;
    }
    json chunk = parse(event.data);
    read_usage(member(chunk, "usage"));
    const json choices = member(chunk, "choices");
    if (choices.is_null()) return;
    if (!choices.is_array()) throw ChatError(FailureKind::malformed, "the answer's choices are not a list");
    if (choices.empty()) return;
    // Only the first choice is read; any others are ignored.
    const json& choice = choices[0];
    if (!choice.is_object()) throw ChatError(FailureKind::malformed, "the answer's choice is not an object");
    const json delta = member(choice, "delta");
    if (delta.is_object() && delta.contains("content") && delta["content"].is_string())
      add_text(delta["content"].get<std::string>());
    // The finish reason arrives on a late chunk; an empty or missing value keeps an earlier one.
    if (std::string reason = text_member(choice, "finish_reason"); !reason.empty())
      answer_.stop_reason = reason;
  }

  void whole(std::string_view body) override {
    json answer = parse(body);
    const json choices = member(answer, "choices");
    if (!choices.is_array() || choices.empty() || !choices[0].is_object())
      throw ChatError(FailureKind::malformed, "the answer has no choices");
    const json message = member(choices[0], "message");
    // When message is not an object, content becomes the number 1, which fails the string-or-null
    // check below and throws.
    const json content = message.is_object() ? member(message, "content") : json(1);
    // A message without text (null content) is an empty answer, not a broken one.
    if (!content.is_string() && !content.is_null())
      throw ChatError(FailureKind::malformed, "the answer's choice has no message text");
    if (content.is_string()) add_text(content.get<std::string>());
    answer_.stop_reason = text_member(choices[0], "finish_reason");
    read_usage(member(answer, "usage"));
    done_ = true;
  }

 private:
  // Each usage object overwrites the counts read before it, and this style never sets cache_write.
  // prompt_tokens is taken as input unchanged, and cached_tokens is stored beside it without being
  // added.
  void read_usage(const json& usage) {
    if (!usage.is_object()) return;
    answer_.tokens.input = count(usage, "prompt_tokens");
    answer_.tokens.output = count(usage, "completion_tokens");
    std::int64_t cached = count(member(usage, "prompt_tokens_details"), "cached_tokens");
    // Some compatible providers count cache hits under their own name.
    if (cached == 0) cached = count(usage, "prompt_cache_hit_tokens");
    answer_.tokens.cache_read = cached;
  }
};

class AnthropicReader : public AnswerReader {
 public:
  using AnswerReader::AnswerReader;

  // The type inside the data wins; the SSE event name is used only when the data has no type.
  void event(const StreamEvent& event) override {
    if (done_) return;
    json data = parse(event.data);
    std::string type = text_member(data, "type");
    if (type.empty()) type = event.name;
    // message_start carries its usage nested under message.
    if (type == "message_start") {
      read_usage(member(member(data, "message"), "usage"));
    } else if (type == "content_block_delta") {
      const json delta = member(data, "delta");
      // Only text deltas add text; every other delta type is skipped.
      if (text_member(delta, "type") == "text_delta") add_text(text_member(delta, "text"));
    } else if (type == "message_delta") {
      // message_delta carries later usage and the stop reason.
      read_usage(member(data, "usage"));
      if (std::string reason = text_member(member(data, "delta"), "stop_reason"); !reason.empty())
        answer_.stop_reason = reason;
    } else if (type == "message_stop") {
      done_ = true;
    }
    // ping, content_block_start/stop and unknown events carry nothing we need.
  }

  // Concatenates the text blocks in order and skips other blocks. On a streamed call whose
  // provider sent plain JSON, on_text still receives each text piece from here.
  void whole(std::string_view body) override {
    json answer = parse(body);
    const json content = member(answer, "content");
    if (!content.is_array()) throw ChatError(FailureKind::malformed, "the answer has no content list");
    for (const json& block : content)
      if (text_member(block, "type") == "text") add_text(text_member(block, "text"));
    answer_.stop_reason = text_member(answer, "stop_reason");
    read_usage(member(answer, "usage"));
    done_ = true;
  }

 private:
  // The messages style counts cached tokens apart from input; they are
  // folded into input here. A later usage block repeats or extends earlier ones.
  void read_usage(const json& usage) {
    // Worked example: message_start with input 10, cache_read 90 and output 1, then message_delta
    // with only output 50, gives input 100 and output 50. take() leaves any member absent from a
    // block untouched.
    if (!usage.is_object()) return;
    auto take = [&](const char* name, std::int64_t& into) {
      if (usage.contains(name)) into = count(usage, name);
    };
    take("input_tokens", plain_input_);
    take("cache_read_input_tokens", answer_.tokens.cache_read);
    take("cache_creation_input_tokens", answer_.tokens.cache_write);
    take("output_tokens", answer_.tokens.output);
    answer_.tokens.input = plain_input_ + answer_.tokens.cache_read + answer_.tokens.cache_write;
  }

  // input_tokens as the provider sent it, kept apart so input can be recomputed as the sum after
  // every usage block.
  std::int64_t plain_input_ = 0;
};

// ------------------------------------------------------------ transfer ----

struct Transfer {
  // Borrowed from the caller, which owns the handle and cleans it up.
  CURL* curl = nullptr;
  bool streamed = false;
  // Set on the first body piece, which is where the status and content type are read, once.
  bool started = false;
  // The status seen at the first body piece; perform reads it again after the transfer.
  long status = 0;
  // A provider that ignores the wish for a stream answers with one JSON body.
  bool whole_instead = false;
  std::string body;  // whole answers and error bodies
  // Present only for streamed calls; on_body dereferences it only when streamed is true.
  std::optional<EventStreamReader> events;
  // Holds an exception raised inside on_body, because it cannot cross libcurl's C callback;
  // perform rethrows it.
  std::exception_ptr failure;
};

// libcurl calls this for each received piece. A streamed 2xx answer goes to the event reader,
// whose callback runs the AnswerReader at once. Everything else, meaning error bodies and JSON
// answers, accumulates in body up to kMaxBodyBytes.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view piece(data, size * n);
  try {
    if (!t->started) {
      t->started = true;
      curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
      char* type = nullptr;
      curl_easy_getinfo(t->curl, CURLINFO_CONTENT_TYPE, &type);
      // A JSON content type on a streamed call means the provider ignored the stream request, so
      // the body is collected and read whole instead.
      t->whole_instead = type && std::string_view(type).starts_with("application/json");
    }
    bool success = t->status >= 200 && t->status < 300;
    if (t->streamed && success && !t->whole_instead) {
      t->events->push(piece);
      // Only the unfinished line is measured, so a long stream passes but a single line over 8 MiB
      // stops the transfer.
      if (t->events->pending() > kMaxBodyBytes)
        throw ChatError(FailureKind::malformed, "the answer stream sent an endless line");
    } else {
      if (t->body.size() + piece.size() > kMaxBodyBytes)
        throw ChatError(FailureKind::malformed, "the answer is larger than any answer could be");
      t->body.append(piece);
    }
  } catch (...) {
    // Returning fewer bytes than it was given makes libcurl abort with a write error; perform
    // checks failure first so the real cause is reported.
    t->failure = std::current_exception();
    return 0;  // stops the transfer
  }
  return piece.size();
}

// curl_global_init is not thread-safe, so it runs once per process, on first use.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns the libcurl header list and frees it when it leaves scope. It must outlive perform, which
// passes the raw list to libcurl.
struct HeaderList {
  curl_slist* list = nullptr;
  void add(const std::string& header) { list = curl_slist_append(list, header.c_str()); }
  ~HeaderList() { curl_slist_free_all(list); }
};

// Posts the body and leaves the answer in the transfer; throws ChatError for
// anything but a 2xx answer, with the key taken out of every message.
void perform(const std::string& url, const std::string& body, const HeaderList& headers, Transfer& transfer,
             const Timeouts& timeouts, const std::string& api_key) {
  CURL* c = transfer.curl;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only http and https URLs are allowed.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Stops libcurl from using signals, such as those for name-resolution timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Never follow a redirect: the key would go along to wherever it points.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS, so body must stay alive until curl_easy_perform returns.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "morvik-server");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
  // A rate below 1 byte per second for idle seconds counts as stalled. libcurl then fails with
  // CURLE_OPERATION_TIMEDOUT, reported below as timeout, e.g. a stream silent for 60 s under the
  // default Timeouts.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.idle.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  CURLcode result = curl_easy_perform(c);
  // Checked before result, because a failure caught in on_body also produced a write error that
  // would otherwise be reported as a network fault.
  if (transfer.failure) {
    try {
      std::rethrow_exception(transfer.failure);
    } catch (const ChatError& e) {
      // A ChatError keeps its kind and status; only its message is masked.
      throw ChatError(e.kind(), without_key(e.what(), api_key), e.status());
    } catch (const std::exception& e) {
      // The caller's own text handler failed; nothing the provider did.
      throw ChatError(FailureKind::unusable, without_key(e.what(), api_key));
    }
  }
  if (result != CURLE_OK) {
    if (result == CURLE_OPERATION_TIMEDOUT)
      throw ChatError(FailureKind::timeout,
                      std::string("the provider took too long: ") + curl_easy_strerror(result));
    throw ChatError(FailureKind::network,
                    std::string("the provider could not be reached: ") + curl_easy_strerror(result));
  }
  // Read again here because on_body never runs for an empty body, which would leave status at 0.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.status);
  // A non-2xx status takes its message from the body that on_body collected, e.g. HTTP 401 with
  // {"error":{"message":"bad key"}} gives "the provider answered HTTP 401: bad key".
  if (transfer.status < 200 || transfer.status >= 300)
    throw ChatError(FailureKind::http_status,
                    "the provider answered HTTP " + std::to_string(transfer.status) + ": " +
                        without_key(error_message(transfer.body), api_key),
                    static_cast<int>(transfer.status));
}

// The base address without trailing slashes; refused unless http(s).
std::string checked_base(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!base.starts_with("http://") && !base.starts_with("https://"))
    throw ChatError(FailureKind::unusable, "the provider's address must start with http:// or https://");
  return base;
}

// A line break in the key would smuggle headers into the request.
void check_key(const std::string& key) {
  // Rejects bytes below 0x20 and DEL, e.g. a key ending in "\r\n".
  for (char ch : key)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
      throw ChatError(FailureKind::unusable, "the API key holds characters no HTTP header can carry");
}

}  // namespace

std::optional<WireFormat> wire_format_named(std::string_view name) {
  if (name == "openai") return WireFormat::openai;
  if (name == "anthropic") return WireFormat::anthropic;
  return std::nullopt;
}

// Any format other than anthropic is named openai.
std::string_view name_of(WireFormat format) {
  return format == WireFormat::anthropic ? "anthropic" : "openai";
}

std::string request_path(WireFormat format) {
  return format == WireFormat::anthropic ? "/messages" : "/chat/completions";
}

std::string request_body(const ChatCall& call) {
  // Streaming is requested exactly when the caller supplied on_text.
  bool stream = static_cast<bool>(call.on_text);
  json body{{"model", call.model}, {"max_tokens", call.max_tokens}, {"stream", stream}};
  // Worked example: with thinking true, max_tokens 4096 gives budget_tokens 2048. At 2048 or below
  // no thinking field is sent, and none is sent when thinking is unset.
  if (call.format == WireFormat::anthropic) {
    if (!call.system.empty()) body["system"] = call.system;
    body["messages"] = anthropic_messages(call.messages);
    // Thinking needs a budget of at least 1024 tokens below max_tokens.
    if (call.thinking == false)
      body["thinking"] = {{"type", "disabled"}};
    else if (call.thinking == true && call.max_tokens > 2048)
      body["thinking"] = {{"type", "enabled"}, {"budget_tokens", call.max_tokens / 2}};
  } else {
    json messages = json::array();
    // This style sends the system prompt as a leading system message and passes every role through
    // unfiltered.
    if (!call.system.empty()) messages.push_back({{"role", "system"}, {"content", call.system}});
    for (const ChatMessage& m : call.messages) messages.push_back({{"role", m.role}, {"content", m.content}});
    body["messages"] = std::move(messages);
    // Without this the streamed style leaves out the token counts.
    if (stream) body["stream_options"] = {{"include_usage", true}};
  }
  // The replace handler swaps invalid UTF-8 for U+FFFD rather than letting dump throw.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

ChatAnswer send_chat(const ChatCall& call, const Timeouts& timeouts) {
  // Every check below runs before any network use, so an unusable call fails without sending a
  // request.
  init_curl_once();
  const std::string base = checked_base(call.base_url);
  if (call.model.empty()) throw ChatError(FailureKind::unusable, "no model named");
  if (call.messages.empty()) throw ChatError(FailureKind::unusable, "no message to answer");
  check_key(call.api_key);
  const std::string url = base + request_path(call.format);
  const std::string body = request_body(call);

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw ChatError(FailureKind::network, "no HTTP client available");
  const bool streamed = static_cast<bool>(call.on_text);
  // The clock starts before the request, so first_text_ms includes connecting and uploading.
  const Clock::time_point start = Clock::now();
  std::unique_ptr<AnswerReader> reader;
  if (call.format == WireFormat::anthropic)
    reader = std::make_unique<AnthropicReader>(call, start);
  else
    reader = std::make_unique<OpenAiReader>(call, start);

  HeaderList headers;
  headers.add("Content-Type: application/json");
  headers.add(streamed ? "Accept: text/event-stream" : "Accept: application/json");
  // An empty Expect header stops libcurl from sending Expect: 100-continue and waiting for its
  // reply.
  headers.add("Expect:");
  if (call.format == WireFormat::anthropic) {
    headers.add("x-api-key: " + call.api_key);
    headers.add(std::string("anthropic-version: ") + kAnthropicVersion);
  } else {
    headers.add("Authorization: Bearer " + call.api_key);
  }

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.streamed = streamed;
  // The event callback calls straight into reader, so reader must outlive transfer; both live
  // until this function returns.
  if (streamed) transfer.events.emplace([&reader](const StreamEvent& event) { reader->event(event); });
  perform(url, body, headers, transfer, timeouts, call.api_key);
  try {
    if (streamed && !transfer.whole_instead) {
      transfer.events->push("\n\n");  // an event the provider did not close still counts
      reader->finish_stream();
    } else {
      // Also reached for a streamed call whose provider answered with plain JSON.
      reader->whole(transfer.body);
    }
  } catch (const ChatError& e) {
    // Errors from the reader after the transfer get the same key masking as the errors raised in
    // perform.
    throw ChatError(e.kind(), without_key(e.what(), call.api_key), e.status());
  } catch (const std::exception& e) {
    throw ChatError(FailureKind::unusable, without_key(e.what(), call.api_key));
  }
  return reader->take();
}

}  // namespace morvik::outside::ai

namespace morvik::outside::ai {

// Uses the same checks, headers and transfer as send_chat, but always expects one whole JSON
// answer in the openai style.
EmbeddingAnswer send_embeddings(const EmbeddingCall& call, const Timeouts& timeouts) {
  init_curl_once();
  const std::string base = checked_base(call.base_url);
  if (call.model.empty()) throw ChatError(FailureKind::unusable, "no model named");
  if (call.inputs.empty()) throw ChatError(FailureKind::unusable, "no text to embed");
  check_key(call.api_key);
  const std::string body = json{{"model", call.model}, {"input", call.inputs}}.dump(
      -1, ' ', false, json::error_handler_t::replace);

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw ChatError(FailureKind::network, "no HTTP client available");
  HeaderList headers;
  headers.add("Content-Type: application/json");
  headers.add("Accept: application/json");
  headers.add("Expect:");
  headers.add("Authorization: Bearer " + call.api_key);
  Transfer transfer;
  transfer.curl = curl.get();
  perform(base + std::string(kEmbeddingsPath), body, headers, transfer, timeouts, call.api_key);

  // A body that is not JSON parses to a discarded value with no data member, and the check below
  // rejects it as malformed.
  json answer = json::parse(transfer.body, nullptr, false);
  const json data = member(answer, "data");
  // The count must equal the number of inputs. Entries are placed by their index field, not their
  // position, so an out-of-order list still lands correctly.
  if (!data.is_array() || data.size() != call.inputs.size())
    throw ChatError(FailureKind::malformed, "the answer does not hold one vector per text");
  EmbeddingAnswer result;
  result.vectors.resize(call.inputs.size());
  for (const json& item : data) {
    const json index = member(item, "index"), vector = member(item, "embedding");
    // Each index must be an unsigned integer within range, and each embedding a non-empty array.
    if (!index.is_number_unsigned() || index.get<std::size_t>() >= call.inputs.size() || !vector.is_array() ||
        vector.empty())
      throw ChatError(FailureKind::malformed, "the answer holds a vector without its place");
    auto& into = result.vectors[index.get<std::size_t>()];
    for (const json& x : vector) {
      if (!x.is_number()) throw ChatError(FailureKind::malformed, "a vector holds something not a number");
      into.push_back(x.get<float>());
    }
  }
  // front() exists because inputs is non-empty and data matched its size. A repeated index leaves
  // one slot empty and another longer, and this length check rejects that.
  const std::size_t dimensions = result.vectors.front().size();
  for (const auto& vector : result.vectors)
    if (vector.size() != dimensions)
      throw ChatError(FailureKind::malformed, "the vectors are not all of one length");
  // input_tokens is 0 when usage or its prompt_tokens is missing.
  result.input_tokens = count(member(answer, "usage"), "prompt_tokens");
  return result;
}

}  // namespace morvik::outside::ai
