// The products panel's long AI work, each as events over one response:
// source matching, product drafts and variant-name condensing. A client that
// goes away ends the work at the next event; none of these streams writes a
// product (creation is one transaction of its own, unifiedProducts.
// aiCreateProduct), so an abandoned stream leaves nothing half made.
#include <openssl/evp.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "catalogue/label_condenser.hpp"
#include "catalogue/product_assistant.hpp"
#include "endpoints/endpoints.hpp"
#include "support/chat_images.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;
using nlohmann::json;

namespace {

// Length and count caps for request fields: the intent text, drafts per call, a custom or picture
// prompt, and items per apply call.
constexpr std::size_t kMaxIntent = 2'000;
constexpr std::size_t kMaxDrafts = 20;
constexpr std::size_t kMaxPrompt = 20'000;
constexpr std::size_t kMaxApplied = 5'000;

// Default system prompt for condensing. The model's JSON list is matched back to rows by id, which
// is why each line sent to the model starts with #id.
const char* const kCondensePrompt =
    "Shorten the variant names of account products for a shop's buyers. For every line \"#id title\" give a "
    "short name (at most 12 Chinese characters or 4 English words) in Chinese, English, Japanese and Korean. "
    "Reply with a JSON list only: [{\"id\": \"a-1\", \"zh\": \"\", \"en\": \"\", \"ja\": \"\", \"ko\": "
    "\"\"}].";

const char* const kDraftPrompt =
    "Write a shop product draft for the account source the user names. Reply with one JSON object only: "
    "{\"titleZh\": \"\", \"titleEn\": \"\", \"segments\": [{\"zh\": \"\", \"en\": \"\"}], \"keywords\": "
    "[\"\"]}.";

// Wraps a producer as a streamed 200 response of server-sent events. The body is written later,
// when produce is called with a writer, and the X-Accel-Buffering header asks a fronting proxy not
// to buffer the events.
HttpResponse event_stream(std::function<void(http::ChunkWriter&)> produce) {
  HttpResponse response;
  response.status = 200;
  response.set_header("Content-Type", "text/event-stream; charset=utf-8");
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Accel-Buffering", "no");
  response.stream = std::move(produce);
  return response;
}

HttpResponse failure(int status, std::string error) {
  return no_store(HttpResponse::json(status, {{"error", std::move(error)}}));
}

// Shapes one source candidate for the console. labelZh falls back to the subcategory, a missing
// English label or existing product becomes null, and presetImage is always null.
json candidate_json(const catalogue::SourceCandidate& c) {
  json suppliers = json::array();
  for (const auto& s : c.suppliers) suppliers.push_back({{"id", s.id}, {"name", s.name}, {"code", s.code}});
  return {{"idx", c.idx},
          {"category", c.category},
          {"subcategory", c.subcategory},
          {"labelZh", c.label_zh.value_or(c.subcategory)},
          {"labelEn", c.label_en ? json(*c.label_en) : json(nullptr)},
          {"confidence", c.confidence},
          {"suppliers", suppliers},
          {"existingProduct", c.existing_title ? json{{"title", *c.existing_title}} : json(nullptr)},
          {"variantCount", c.variant_count},
          {"stock", c.stock},
          {"costMin", c.cost_min},
          {"costMax", c.cost_max},
          {"reason", c.reason},
          {"presetImage", nullptr}};
}

// The first JSON value of `kind` ('{' or '[') in a model's answer.
json first_json(const std::string& answer, char open) {
  // Takes everything from the first opening bracket to the last closing one, so surrounding prose
  // or a code fence is dropped; for example, 'Here: {"a":1} ok' yields {"a":1}. If no span is
  // found or it fails to parse, the result is a null json, which callers treat as no answer.
  char close = open == '{' ? '}' : ']';
  auto from = answer.find(open), to = answer.rfind(close);
  if (from == std::string::npos || to == std::string::npos || to < from) return json();
  auto parsed = json::parse(answer.substr(from, to - from + 1), nullptr, false);
  return parsed.is_discarded() ? json() : parsed;
}

std::string random_segment_id() {
  // A process-wide atomic counter keeps ids distinct even when several segments are made in the
  // same millisecond, from any thread: that millisecond gives s_<ms>_0, then s_<ms>_1.
  static std::atomic<std::uint64_t> counter{0};
  return "s_" + std::to_string(store::now_ms()) + "_" + std::to_string(counter++);
}

// A draft from the model's answer; the label fills what it left out.
json draft_from(const json& answer, const std::string& label) {
  // A string field is used only when it is present and non-empty; otherwise the fallback applies,
  // so a non-object answer gives titleZh equal to the label.
  auto text = [&](const char* key, const std::string& fallback) {
    return answer.is_object() && answer.contains(key) && answer[key].is_string() &&
                   !answer[key].get<std::string>().empty()
               ? answer[key].get<std::string>()
               : fallback;
  };
  json segments = json::array();
  // Only segments with a string zh are kept, each given a fresh id; a missing or non-string en
  // becomes an empty string.
  if (answer.is_object() && answer.contains("segments") && answer["segments"].is_array())
    for (const auto& s : answer["segments"])
      if (s.is_object() && s.contains("zh") && s["zh"].is_string())
        segments.push_back({{"id", random_segment_id()},
                            {"zh", s["zh"]},
                            {"en", s.contains("en") && s["en"].is_string() ? s["en"] : json("")}});
  // A draft always has at least one segment: when none is usable, the label becomes the only
  // Chinese segment.
  if (segments.empty()) segments.push_back({{"id", random_segment_id()}, {"zh", label}, {"en", ""}});
  json keywords = json::array();
  // Keeps only non-empty string keywords, in the model's order.
  if (answer.is_object() && answer.contains("keywords") && answer["keywords"].is_array())
    for (const auto& k : answer["keywords"])
      if (k.is_string() && !k.get<std::string>().empty()) keywords.push_back(k);
  return {{"titleZh", text("titleZh", label)},
          {"titleEn", text("titleEn", "")},
          {"segments", segments},
          {"keywords", keywords}};
}

const char* const kPicturePrompt =
    "Draw a square product picture for a shop from the user's description. Reply with the picture only, as "
    "one data address: data:image/png;base64,...";
constexpr int kMaxPictures = 4;

// The bytes of a "data:image/...;base64," address in a model's answer; empty when there is none.
std::string picture_bytes(const std::string& answer) {
  // Finds the first data:image/ address and the base64 run after its ;base64, marker; the run ends
  // at the first character that is not a letter, digit, +, / or =.
  auto at = answer.find("data:image/");
  if (at == std::string::npos) return {};
  auto comma = answer.find(";base64,", at);
  if (comma == std::string::npos) return {};
  // 8 is the length of ;base64, so from points at the first base64 character.
  std::size_t from = comma + 8, to = from;
  auto is_digit = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
  };
  while (to < answer.size() && is_digit(answer[to])) ++to;
  std::string text = answer.substr(from, to - from);
  // The length must be a multiple of four and no longer than the encoding of kMaxImageBytes plus
  // one spare group; the caller still checks the decoded size.
  if (text.empty() || text.size() % 4 != 0 || text.size() > support::kMaxImageBytes / 3 * 4 + 4) return {};
  // EVP_DecodeBlock writes three bytes for every four characters, padding included, so this buffer
  // fits its output exactly.
  std::string bytes(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // A negative result means the text is not valid base64.
  if (n < 0) return {};
  // EVP_DecodeBlock counts padding as zero bytes, so those bytes are cut off: 8 characters ending
  // in == decode to 6 bytes, of which 4 are kept.
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  bytes.resize(static_cast<std::size_t>(n) - padding);
  return bytes;
}

// Shapes one condense row. Each absent optional name becomes null, and the suggest fields start
// from the row's stored draft names.
json row_json(const catalogue::CondenseRow& row) {
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return {{"externalId", row.external_id},  {"group", row.group},
          {"origZh", row.orig_zh},          {"origEn", opt(row.orig_en)},
          {"liveZh", opt(row.live_zh)},     {"liveEn", opt(row.live_en)},
          {"liveJa", opt(row.live_ja)},     {"liveKo", opt(row.live_ko)},
          {"suggestZh", opt(row.draft_zh)}, {"suggestEn", opt(row.draft_en)},
          {"suggestJa", opt(row.draft_ja)}, {"suggestKo", opt(row.draft_ko)}};
}

}  // namespace

void add_product_ai_endpoints(http::Router& router, store::Database& db, ai::AiGateway& ai,
                              catalogue::LabelCondenser& condenser,
                              std::shared_ptr<support::ChatImages> images) {
  router.add(
      {"POST", "/api/admin/products/ai-match", Access::Staff, Body::json},
      [&db, &ai](const http::Call& call) {
        // The intent is read before the stream starts, so a bad body gets an ordinary error
        // response; the lambda copies it because the stream runs after this handler returns.
        std::string intent = call.body.text("intent", kMaxIntent);
        return event_stream([&db, &ai, intent](http::ChunkWriter& writer) {
          auto candidates = catalogue::match_sources(db, intent);
          std::string list;
          // Each candidate becomes one line of category / subcategory in the prompt; with no
          // candidates the prompt says none.
          for (const auto& c : candidates) list += "\n- " + c.category + " / " + c.subcategory;
          std::string prompt =
              "Staff want to sell: " + intent + "\nSources found:" + (list.empty() ? " none" : list);
          // A failed write means the client is gone, so the work stops before any model call.
          if (!writer.write_event("call_start", {{"provider", "product_create"}, {"promptUser", prompt}}))
            return;
          bool connected = true;
          ai::AiRequest request;
          request.feature = "product_create";
          request.system =
              "You help a shop choose supplier sources for a new product. Comment in two sentences.";
          request.messages = {{"user", prompt}};
          request.max_tokens = 400;
          // Model text is relayed as delta events as it arrives; after the first failed write,
          // connected stays false and later pieces are dropped.
          request.on_text = [&](std::string_view piece) {
            if (connected) connected = writer.write_event("delta", {{"kind", "output"}, {"text", piece}});
          };
          ai::AiAnswer answer = ai.complete(request);
          // A client that left while the answer was streaming gets no result event.
          if (!connected) return;
          json out = json::array();
          for (const auto& c : candidates) out.push_back(candidate_json(c));
          // The comment is a courtesy; the match itself does not depend on it.
          writer.write_event("result", {{"candidates", out}, {"comment", answer.ok ? answer.text : ""}});
        });
      });

  router.add(
      {"POST", "/api/admin/products/ai-generate", Access::Staff, Body::json}, [&ai](const http::Call& call) {
        std::string intent = call.body.optional_text("intent", kMaxIntent).value_or("");
        struct Draft {
          std::string category, subcategory, label;
        };
        std::vector<Draft> drafts;
        // Every draft's fields are checked before streaming starts, so one bad draft fails the
        // whole call instead of breaking off part of a stream.
        for (const auto& d : call.body.list("drafts", kMaxDrafts))
          drafts.push_back({d.text("category", 64), d.text("subcategory", 120), d.text("label", 200)});
        if (drafts.empty()) return failure(400, "drafts: nothing to draft");
        // The intent and drafts are copied into the stream; the drafts run one after another, each
        // with its own gateway call.
        return event_stream([&ai, intent, drafts](http::ChunkWriter& writer) {
          for (std::size_t i = 0; i < drafts.size(); ++i) {
            const auto& d = drafts[i];
            // Each draft starts with an event: a client that left ends the work here.
            if (!writer.write_event("draft_start", {{"idx", i}, {"label", d.label}})) return;
            ai::AiRequest request;
            request.feature = "product_create";
            request.system = kDraftPrompt;
            request.messages = {{"user", "Source: " + d.label + " (" + d.category + " / " + d.subcategory +
                                             ")\nIntent: " + intent}};
            request.max_tokens = 1500;
            ai::AiAnswer answer = ai.complete(request);
            // Each draft ends in draft_done or draft_error carrying its index. A failed call does
            // not stop the later drafts; only a failed write does.
            bool sent =
                answer.ok ? writer.write_event(
                                "draft_done",
                                {{"idx", i}, {"draft", draft_from(first_json(answer.text, '{'), d.label)}})
                          : writer.write_event(
                                "draft_error",
                                {{"idx", i}, {"message", answer.error.empty() ? "生成失败" : answer.error}});
            if (!sent) return;
          }
          // Sent only after every draft has been tried while the client was still there.
          writer.write_event("done", json::object());
        });
      });

  router.add({"POST", "/api/admin/products/ai-image", Access::Staff, Body::json},
             [&ai, images](const http::Call& call) {
               std::string prompt = call.body.text("prompt", kMaxPrompt);
               // count defaults to the maximum of 4 pictures.
               auto count = call.body.optional_integer("count", 1, kMaxPictures).value_or(kMaxPictures);
               // Each picture is one call through the gateway (and one usage record); what the
               // model sends back is stored only when its bytes are a picture of an allowed type.
               json urls = json::array();
               std::string error;
               for (std::int64_t i = 0; i < count; ++i) {
                 ai::AiRequest request;
                 request.feature = "product_create";
                 request.system = kPicturePrompt;
                 request.messages = {{"user", prompt + "\n(variant " + std::to_string(i + 1) + ")"}};
                 // A picture as text is long; a cut answer is no picture.
                 request.max_tokens = 32000;
                 ai::AiAnswer answer = ai.complete(request);
                 // A gateway failure stops the loop but keeps the pictures already stored; an
                 // answer without a usable picture only skips that round.
                 if (!answer.ok) {
                   error = answer.error;
                   break;
                 }
                 std::string bytes = picture_bytes(answer.text);
                 auto type = support::image_type_of(bytes);
                 if (bytes.size() > support::kMaxImageBytes || !type) {
                   error = "生图服务没有返回图片";
                   continue;
                 }
                 // Each stored picture is answered with what add_staff returns.
                 urls.push_back(images->add_staff(*type, bytes));
               }
               // With no picture stored, an empty error (a gateway failure that gave no message)
               // yields the first fixed message; otherwise the second message is used with the
               // error appended.
               if (urls.empty()) return failure(503, error.empty() ? "未配置生图服务" : "生图失败:" + error);
               return no_store(HttpResponse::json(200, {{"images", urls}}));
             });

  router.add(
      {"POST", "/api/accsmarket/condense-labels", Access::Staff, Body::json},
      [&ai, &condenser](const http::Call& call) {
        const input::Input& in = call.body;
        auto cursor_in = in.object("cursor");
        // The cursor's g and o default to 0, the start; values out of range are refused by Input.
        catalogue::CondenseCursor cursor{cursor_in.optional_integer("g", 0, 1'000'000).value_or(0),
                                         cursor_in.optional_integer("o", 0, 100'000'000).value_or(0)};
        std::string scope = in.optional_text("scope", 16).value_or("missing");
        if (scope != "missing" && scope != "all")
          return failure(400, "scope: expected \"missing\" or \"all\"");
        auto custom = in.optional_text("systemPrompt", kMaxPrompt);
        // A custom system prompt replaces the default only when it has at least one non-blank
        // character.
        std::string system =
            custom && custom->find_first_not_of(" \t\r\n") != std::string::npos ? *custom : kCondensePrompt;
        bool missing = scope == "missing";
        // One call condenses one slice of rows starting at the cursor; the console continues with
        // nextCursor from the done event.
        return event_stream([&ai, &condenser, cursor, missing, system](http::ChunkWriter& writer) {
          auto slice = condenser.slice(cursor, missing);
          json plan = json::array();
          // The plan lists at most one slice, numbered 0 and named by its group. An empty slice
          // means nothing is left, and the stream ends with done.
          if (!slice.rows.empty()) plan.push_back({{"slice", 0}, {"group", slice.group}});
          if (!writer.write_event("plan", {{"slices", plan}, {"promptSystem", kCondensePrompt}})) return;
          if (slice.rows.empty()) {
            writer.write_event("done", {{"remaining", 0}, {"done", true}});
            return;
          }
          std::string lines;
          // Each row becomes "#id zh | en" on its own line, with the English part only when the
          // row has one.
          for (const auto& row : slice.rows)
            lines +=
                "#" + row.external_id + " " + row.orig_zh + (row.orig_en ? " | " + *row.orig_en : "") + "\n";
          if (!writer.write_event(
                  "call_start",
                  {{"slice", 0}, {"attempt", 1}, {"provider", "label_condense"}, {"promptUser", lines}}))
            return;
          bool connected = true;
          ai::AiRequest request;
          request.feature = "label_condense";
          request.system = system;
          request.messages = {{"user", lines}};
          request.max_tokens = 4000;
          request.on_text = [&](std::string_view piece) {
            if (connected)
              connected = writer.write_event("delta", {{"slice", 0}, {"kind", "output"}, {"text", piece}});
          };
          ai::AiAnswer answer = ai.complete(request);
          if (!connected) return;
          if (!writer.write_event("call_end", {{"slice", 0},
                                               {"ok", answer.ok},
                                               {"durationMs", answer.duration_ms},
                                               {"error", answer.error}}))
            return;
          // A failed call, or an answer without a JSON list, ends the stream at slice_error.
          json names = answer.ok ? first_json(answer.text, '[') : json();
          if (!names.is_array()) {
            writer.write_event(
                "slice_error",
                {{"slice", 0}, {"message", answer.ok ? "模型没有给出可用的名称" : answer.error}});
            // Not done: the console retries the same cursor.
            return;
          }
          json items = json::array();
          // Every row of the slice is sent back, matched or not. For each entry whose id equals
          // the row's external id, any string zh, en, ja or ko overwrites that suggestion, and a
          // later duplicate entry wins.
          for (const auto& row : slice.rows) {
            json item = row_json(row);
            for (const auto& n : names) {
              if (!n.is_object() || n.value("id", "") != row.external_id) continue;
              for (auto [key, field] : {std::pair{"zh", "suggestZh"}, std::pair{"en", "suggestEn"},
                                        std::pair{"ja", "suggestJa"}, std::pair{"ko", "suggestKo"}})
                if (n.contains(key) && n[key].is_string()) item[field] = n[key];
            }
            items.push_back(item);
          }
          if (!writer.write_event("slice_done", {{"slice", 0}, {"items", items}})) return;
          // done is true only when the slice has no next cursor; remaining is passed on from the
          // slice.
          json done = {{"remaining", slice.remaining}, {"done", !slice.next}};
          if (slice.next) done["nextCursor"] = {{"g", slice.next->group}, {"o", slice.next->offset}};
          writer.write_event("done", done);
        });
      });

  router.add({"POST", "/api/accsmarket/condense-labels/drafts", Access::Staff, Body::raw},
             [&condenser](const http::Call&) {
               json items = json::array();
               for (const auto& row : condenser.drafts()) items.push_back(row_json(row));
               return no_store(HttpResponse::json(200, {{"items", items}}));
             });

  router.add(
      {"POST", "/api/accsmarket/condense-labels/apply", Access::Staff, Body::json},
      [&condenser](const http::Call& call) {
        const input::Input& in = call.body;
        std::string action = in.text("action", 16);
        // promote_all ignores items and sends back whatever promote_all_drafts returns as applied.
        if (action == "promote_all")
          return no_store(HttpResponse::json(200, {{"applied", condenser.promote_all_drafts()}}));
        if (action != "draft" && action != "promote")
          return failure(400, "action: expected \"draft\", \"promote\" or \"promote_all\"");
        std::vector<catalogue::CondenseNames> names;
        for (const auto& item : in.list("items", kMaxApplied)) {
          // Each name is trimmed of spaces, tabs and line breaks; a missing or blank name becomes
          // empty, so "  abc " gives "abc".
          auto text = [&](const char* key) {
            auto value = item.optional_text(key, 200).value_or("");
            auto first = value.find_first_not_of(" \t\r\n");
            return first == std::string::npos
                       ? std::string()
                       : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
          };
          names.push_back({item.text("externalId", 40), text("zh"), text("en"), text("ja"), text("ko")});
        }
        // An empty items list is refused before the condenser is called.
        if (names.empty()) return failure(400, "请先勾选要应用的款式");
        // draft goes to save_drafts and promote goes to promote; the returned value is sent as
        // applied.
        auto applied = action == "draft" ? condenser.save_drafts(names) : condenser.promote(names);
        return no_store(HttpResponse::json(200, {{"applied", applied}}));
      });
}

}  // namespace morvik::endpoints
