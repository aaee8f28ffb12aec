/*
 * Builds three staff endpoints that send requests to the AI gateway and shape its free-text
 * answers into JSON: product keyword suggestions, a per-subcategory rewrite of a product's
 * credential-format paragraph, and rounds of title translation. Each handler checks its input,
 * fills an ai::AiRequest with a feature tag, system text and one user message, and calls
 * ai.complete. A failed or unusable answer becomes a 502 carrying the gateway's error or a fixed
 * message. keywords_in and extraction_in accept prose around the JSON the model returns. Title
 * translation reads and writes the catalogue through ProductAdmin and reports what is left, so the
 * console repeats the call until done.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "endpoints/endpoints.hpp"
#include "util/url_codec.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;
using nlohmann::json;

namespace {

// Longest description, per language, that is copied into the keyword prompt.
constexpr std::size_t kMaxKeywordSource = 20'000;
// Most keywords returned: the add step in keywords_in stops keeping words once this many are kept,
// even if the model sends more.
constexpr std::size_t kMaxKeywords = 30;

// Error replies built here are marked no-store and have the shape {"error": text}.
HttpResponse failure(int status, std::string error) {
  return no_store(HttpResponse::json(status, {{"error", std::move(error)}}));
}

// Absent, empty or whitespace-only text all count as blank, so a field sent as "  " is treated as
// not given.
bool blank(const std::optional<std::string>& text) {
  return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

// The model's list: the first JSON list in its answer, else one keyword per
// line or comma. Blank and repeated entries are dropped.
std::vector<std::string> keywords_in(const std::string& answer) {
  std::vector<std::string> out;
  // Trims a candidate: leading whitespace, quotes, dashes and asterisks (list bullets) and
  // trailing whitespace and quotes go, so "- \"vpn\"" becomes vpn. Words over 100 characters,
  // exact repeats and anything after the 30th kept keyword are dropped.
  auto add = [&out](std::string word) {
    auto first = word.find_first_not_of(" \t\r\n\"'-*");
    if (first == std::string::npos) return;
    word = word.substr(first, word.find_last_not_of(" \t\r\n\"'") - first + 1);
    if (word.empty() || word.size() > 100 || out.size() >= kMaxKeywords) return;
    if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(std::move(word));
  };
  // The list spans from the first '[' to the last ']' and is parsed without throwing; if that span
  // is not a valid array, the answer falls through to the line split below.
  auto open = answer.find('['), close = answer.rfind(']');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    auto list = json::parse(answer.substr(open, close - open + 1), nullptr, false);
    if (list.is_array()) {
      for (const auto& item : list)
        if (item.is_string()) add(item.get<std::string>());
      // A valid array returns here even when none of its items are strings, leaving an empty list
      // that the endpoint reports as a 502.
      return out;
    }
  }
  // Fallback: split on newlines and commas, so "- vpn, proxy\n- vpn" yields vpn and proxy, with
  // the repeat dropped.
  std::string word;
  for (char ch : answer) {
    if (ch == '\n' || ch == ',') {
      add(std::move(word));
      word.clear();
    } else {
      word += ch;
    }
  }
  // Flushes the last piece, which has no separator after it.
  add(std::move(word));
  return out;
}

// Upper bound passed to integer() when reading a product id.
constexpr std::int64_t kMaxId = 999'999'999'999'999;
// Titles handled per translate-titles call; keeps each request short and bounds the work lost when
// one call fails.
constexpr std::int64_t kTitlesPerRound = 10;

// Maps the plan to the console's camelCase shape; absent labels and format-segment fields become
// JSON null rather than being left out, so every key is present.
json plan_json(const catalogue::KamiPlan& plan) {
  json rows = json::array();
  for (const auto& row : plan.subcategories)
    rows.push_back({{"subId", row.id},
                    {"code", row.code},
                    {"labelZh", row.label_zh ? json(*row.label_zh) : json(nullptr)},
                    {"labelEn", row.label_en ? json(*row.label_en) : json(nullptr)},
                    {"existingOverrideRaw", row.existing_overrides}});
  return {{"formatSegId", plan.format_segment_id ? json(*plan.format_segment_id) : json(nullptr)},
          {"formatSegLabel", plan.format_segment_label ? json(*plan.format_segment_label) : json(nullptr)},
          {"subcategories", rows}};
}

// The model's {skip, reason, zh, en}; the first JSON object in its answer.
std::optional<json> extraction_in(const std::string& answer) {
  // Same approach as keywords_in: the span from the first '{' to the last '}' is parsed without
  // throwing, and any failure yields nullopt, which the endpoint turns into a 502.
  auto open = answer.find('{'), close = answer.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  auto reply = json::parse(answer.substr(open, close - open + 1), nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  auto text = [&](const char* key) {
    return reply.contains(key) && reply[key].is_string() ? reply[key].get<std::string>() : std::string();
  };
  // skip counts only when it is a real boolean true, so the string "true" means false. Without
  // skip a non-empty zh is required, so {"skip": false, "zh": ""} is rejected. The result is
  // rebuilt with exactly these four keys, and missing or non-string texts become "".
  bool skip = reply.contains("skip") && reply["skip"].is_boolean() && reply["skip"].get<bool>();
  if (!skip && text("zh").empty()) return std::nullopt;
  return json{{"skip", skip}, {"reason", text("reason")}, {"zh", text("zh")}, {"en", text("en")}};
}

}  // namespace

void add_product_endpoints(http::Router& router, catalogue::ProductAdmin& admin, ai::AiGateway& ai) {
  router.add({"POST", "/api/admin/keywords", Access::Staff, Body::json}, [&ai](const http::Call& call) {
    const input::Input& in = call.body;
    auto title = in.optional_text("title", 200);
    if (blank(title)) return failure(400, "请先填写商品标题");
    // Only the title is required; the English title and both descriptions join the prompt only
    // when non-blank, in this order.
    std::string prompt = "Title: " + *title;
    if (auto en = in.optional_text("titleEn", 200); !blank(en)) prompt += "\nEnglish title: " + *en;
    if (auto content = in.optional_text("content", kMaxKeywordSource); !blank(content))
      prompt += "\nDescription:\n" + *content;
    if (auto content = in.optional_text("contentEn", kMaxKeywordSource); !blank(content))
      prompt += "\nEnglish description:\n" + *content;
    ai::AiRequest request;
    request.feature = "keywords";
    request.system =
        "Suggest SEO keywords for this shop product, in Chinese and English, as buyers would search for it. "
        "Reply with a JSON list of strings only, at most 20.";
    request.messages = {{"user", prompt}};
    request.max_tokens = 800;
    ai::AiAnswer answer = ai.complete(request);
    // A gateway failure keeps its own error text when it has one.
    if (!answer.ok) return failure(502, answer.error.empty() ? "关键词生成失败" : answer.error);
    auto keywords = keywords_in(answer.text);
    // An answer with no usable keyword is a failure, not an empty list.
    if (keywords.empty()) return failure(502, "关键词生成失败");
    return no_store(HttpResponse::json(200, {{"keywords", keywords}}));
  });

  router.add({"POST", "/api/admin/subcategory-kami", Access::Staff, Body::json}, [&admin, &ai](
                                                                                     const http::Call& call) {
    const input::Input& in = call.body;
    // mode is checked first, so a wrong mode fails before the plan is loaded; both valid modes
    // load the plan for productId.
    std::string mode = in.text("mode", 16);
    if (mode != "plan" && mode != "extract") return failure(400, "mode: expected \"plan\" or \"extract\"");
    auto plan = admin.kami_plan(in.integer("productId", 1, kMaxId));
    if (mode == "plan") return no_store(HttpResponse::json(200, plan_json(plan)));
    // Extract mode picks the subcategory by exact code (404 if none) and needs the product's
    // format paragraph (409 if absent).
    std::string code = in.text("code", 120);
    auto row = std::find_if(plan.subcategories.begin(), plan.subcategories.end(),
                            [&](const auto& r) { return r.code == code; });
    if (row == plan.subcategories.end()) return failure(404, "子分类「" + code + "」不存在");
    if (!plan.format_segment_text) return failure(409, "该商品没有描述卡密格式的段落");
    ai::AiRequest request;
    request.feature = "subcategory_kami";
    request.system =
        "Rewrite the credential format paragraph of a shop product for one subcategory. Keep the "
        "Markdown. Reply with one JSON object only: {\"skip\": false, \"reason\": \"\", \"zh\": "
        "\"Chinese paragraph\", \"en\": \"English paragraph\"}; set skip to true with a reason when "
        "the subcategory needs no paragraph of its own.";
    // Missing labels fall back to the code: code gmail with no labels gives "Subcategory: gmail
    // (gmail / gmail)".
    request.messages = {{"user", "Subcategory: " + row->code + " (" + row->label_zh.value_or(row->code) +
                                     " / " + row->label_en.value_or(row->code) + ")\nParagraph:\n" +
                                     *plan.format_segment_text}};
    request.max_tokens = 2000;
    ai::AiAnswer answer = ai.complete(request);
    if (!answer.ok) return failure(502, answer.error.empty() ? "提取失败" : answer.error);
    auto extraction = extraction_in(answer.text);
    if (!extraction) return failure(502, "模型没有给出可用的段落");
    return no_store(HttpResponse::json(200, *extraction));
  });

  // One round of title translation: a few items per request, so the console
  // shows progress and a failure loses at most one round.
  router.add(
      {"POST", "/api/accsmarket/translate-titles", Access::Staff, Body::raw},
      [&admin, &ai](const http::Call& call) {
        // target comes from the query string, since the body is read raw.
        std::string target = url::query_value(call.request.query, "target").value_or("");
        if (target != "en" && target != "zh") return failure(400, "target: expected \"en\" or \"zh\"");
        std::int64_t translated = 0;
        // Each title gets its own request and is saved before the next one, so titles finished
        // earlier in a round stay translated if a later one fails.
        for (const auto& item : admin.titles_to_translate(target, kTitlesPerRound)) {
          ai::AiRequest request;
          request.feature = "title_translate";
          request.system = target == "en"
                               ? "Translate the user's text into English. Reply with the translation only."
                               : "Translate the user's text into Chinese. Reply with the translation only.";
          request.messages = {{"user", item.title}};
          request.max_tokens = 400;
          ai::AiAnswer answer = ai.complete(request);
          std::string text = answer.text;
          auto first = text.find_first_not_of(" \t\r\n");
          // A failed call or an all-whitespace answer ends the round with a 502 that still reports
          // this round's count and what remains, so the console can show progress and retry.
          if (!answer.ok || first == std::string::npos) {
            auto left = admin.titles_left(target);
            return no_store(
                HttpResponse::json(502, {{"error", answer.error.empty() ? "补译失败" : answer.error},
                                         {"translated", translated},
                                         {"remaining", left},
                                         {"done", false}}));
          }
          // The answer is trimmed, then cut to its first 500 bytes before saving.
          text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
          admin.set_translated_title(item.id, target, text.substr(0, 500));
          ++translated;
        }
        // done is also set when this round translated nothing, so an empty batch ends the
        // console's loop; for example, 23 titles left run as 10, 10 and 3, after which remaining
        // is 0 and done is true.
        auto left = admin.titles_left(target);
        return no_store(HttpResponse::json(
            200, {{"translated", translated}, {"remaining", left}, {"done", left == 0 || translated == 0}}));
      });
}

}  // namespace morvik::endpoints
