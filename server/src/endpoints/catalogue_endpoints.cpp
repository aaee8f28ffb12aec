/*
 * Gives the category panel two staff-only AI helpers that take JSON bodies. The translate route
 * checks its text and target, builds one gateway request whose system prompt names the target
 * language, and returns the model's text. The structure route loads a subcategory's items from the
 * category tree, hands them to plan_structure and reshapes the resulting groups into JSON. Both
 * routes answer errors as {error} marked no-store, with 400 for bad input and 502 for a failed
 * model call.
 */
#include "catalogue/structure_plan.hpp"
#include "endpoints/endpoints.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;

namespace {

constexpr std::size_t kMaxTranslated = 20'000;

// Maps each accepted target code to the language name used in the prompt; any other code gives an
// empty view, which the route treats as invalid input.
std::string_view language_name(std::string_view target) {
  if (target == "en") return "English";
  if (target == "ja") return "Japanese";
  if (target == "ko") return "Korean";
  return {};
}

HttpResponse failure(int status, std::string error) {
  return no_store(HttpResponse::json(status, {{"error", std::move(error)}}));
}

}  // namespace

void add_catalogue_endpoints(http::Router& router, catalogue::CategoryTree& tree, ai::AiGateway& ai) {
  router.add({"POST", "/api/admin/translate", Access::Staff, Body::json}, [&ai](const http::Call& call) {
    const input::Input& in = call.body;
    std::string text = in.text("text", kMaxTranslated);
    std::string target = in.text("target", 8);
    std::string_view language = language_name(target);
    if (language.empty()) return failure(400, "target: expected \"en\", \"ja\" or \"ko\"");
    // This also rejects an empty text, because find_first_not_of on an empty string returns npos.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
      return failure(400, "text: nothing to translate");
    ai::AiRequest request;
    request.feature = "content_translate";
    request.system =
        "Translate the user's text into " + std::string(language) +
        ". Keep Markdown, links, pictures and line breaks as they are. Reply with the translation only.";
    request.messages = {{"user", text}};
    request.max_tokens = 4096;
    ai::AiAnswer answer = ai.complete(request);
    if (!answer.ok) return failure(502, answer.error.empty() ? "Translate failed" : answer.error);
    return no_store(HttpResponse::json(200, {{"translated", answer.text}}));
  });

  router.add({"POST", "/api/admin/categories/plan-structure", Access::Staff, Body::json},
             [&tree, &ai](const http::Call& call) {
               const input::Input& in = call.body;
               auto items = tree.subcategory_items(in.integer("subcategoryId", 1, 999'999'999'999'999));
               catalogue::StructurePlan plan;
               try {
                 plan = catalogue::plan_structure(ai, items);
               } catch (const std::runtime_error& e) {
                 return failure(502, e.what());
               }
               nlohmann::json groups = nlohmann::json::array();
               for (const auto& g : plan.groups)
                 groups.push_back({{"code", g.code},
                                   {"labelZh", g.label_zh},
                                   {"labelEn", g.label_en},
                                   {"externalIds", g.external_ids},
                                   {"count", g.external_ids.size()},
                                   {"sampleTitles", g.sample_titles}});
               return no_store(HttpResponse::json(200, {{"groups", groups}, {"reason", plan.reason}}));
             });
}

}  // namespace morvik::endpoints
