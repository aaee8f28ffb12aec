/*
 * Registers the staff console routes on a router: image upload, knowledge-base state, tuning,
 * rebuild and guide generation, support settings and the web-search key, a test of both chat
 * channels, and the two public inbound webhooks. Each route's lambda captures its own copy of the
 * handle it uses, taken from the SupportConsole passed in. The settings and secret stores are
 * reached through pointers taken from that console. Helper functions in the anonymous namespace
 * shape the JSON bodies that the GET and PATCH routes share.
 */
#include "channel/structured_value.hpp"
#include "endpoints/endpoints.hpp"
#include "util/url_codec.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;
using nlohmann::json;

namespace {

constexpr const char* kNotAnImage = "请选择图片文件";
constexpr const char* kImageTooLarge = "图片不能超过 5MB";
// Keys under which the handoff and web-search flags live in the SettingsStore, and the search key
// in the SecretStore; GET and PATCH cs-config read and write these same keys through
// cs_config_json.
constexpr const char* kAutoHandoffSetting = "support_ai_auto_handoff";
constexpr const char* kWebSearchSetting = "support_web_search";
constexpr const char* kWebSearchKeySecret = "support_web_search_key";

// Flattens the knowledge-base state and its tuning into one JSON object for GET
// /api/admin/kb/rebuild. Weights become an object keyed by chunk source. lastRebuiltAt is JSON
// null when no rebuild time is recorded, otherwise an ISO date string.
json kb_state_json(const support::KbState& state) {
  json weights = json::object();
  for (const auto& [source, weight] : state.tuning.weights) weights[source] = weight;
  return {{"enabled", state.tuning.enabled},
          {"ready", state.ready},
          {"total", state.total},
          {"zh", state.zh},
          {"en", state.en},
          {"lastRebuiltAt",
           state.last_rebuilt_at ? json(structured::format_iso_date(*state.last_rebuilt_at)) : json(nullptr)},
          {"scope", state.tuning.scope},
          {"topK", state.tuning.top_k},
          {"minScore", state.tuning.min_score},
          {"weights", weights}};
}

// PATCH: `enabled` alone, or `scope` with any of topK, minScore, weights;
// all checked before anything is stored. Answers the changed fields.
HttpResponse patch_kb(support::KnowledgeBase& kb, const input::Input& in) {
  // Starts from a copy of the stored tuning, so fields the request leaves out keep their values.
  // Nothing is written until set_tuning, so an InputError from any check leaves the stored tuning
  // as it was.
  support::KbTuning tuning = kb.tuning();
  json changed = json::object();
  // When enabled is present, every other field is ignored even if sent: {enabled:false,
  // scope:"full"} changes only enabled and answers {"enabled":false}.
  if (auto enabled = in.optional_boolean("enabled")) {
    tuning.enabled = *enabled;
    changed["enabled"] = *enabled;
  } else {
    // Without enabled, scope is read with a limit of 16 characters; only "curated" and "full"
    // pass, and anything else throws InputError.
    std::string scope = in.text("scope", 16);
    if (scope != "curated" && scope != "full") throw input::InputError("scope must be curated or full");
    tuning.scope = scope;
    changed["scope"] = scope;
    // topK must lie in 1..20 and minScore in 0..1 when given. The chained assignment stores the
    // value in tuning and echoes the same value in changed, so topK 5 gives changed.topK = 5.
    if (auto top_k = in.optional_integer("topK", 1, 20))
      changed["topK"] = tuning.top_k = static_cast<int>(*top_k);
    if (auto min_score = in.optional_number("minScore", 0, 1))
      changed["minScore"] = tuning.min_score = *min_score;
    // Only names in kChunkSources are looked up, so unknown keys in weights are ignored, and each
    // known weight must lie in 0.1..3. A weights object with no known source still answers an
    // empty weights object.
    input::Input weights = in.object("weights");
    if (in.find("weights")) {
      changed["weights"] = json::object();
      for (std::string_view source : support::kChunkSources)
        if (auto weight = weights.optional_number(source, 0.1, 3)) {
          tuning.weights[std::string(source)] = *weight;
          changed["weights"][std::string(source)] = *weight;
        }
    }
  }
  // Stores the whole tuning copy at once; the answer lists only the fields this request touched,
  // not the full tuning.
  kb.set_tuning(tuning);
  return no_store(HttpResponse::json(200, changed));
}

// webSearchHasKey tells whether a non-empty key is stored, without returning the key itself. The
// defaults given to get_bool make auto handoff on and web search off when nothing is stored.
json cs_config_json(const store::SettingsStore& settings, const store::SecretStore& secrets) {
  auto key = secrets.get(kWebSearchKeySecret);
  return {{"aiAutoHandoffEnabled", settings.get_bool(kAutoHandoffSetting, true)},
          {"webSearchEnabled", settings.get_bool(kWebSearchSetting, false)},
          {"webSearchHasKey", key && !key->empty()}};
}

// code becomes JSON null when test.code tests false, otherwise it carries that value.
json channel_test_json(const support::ChannelTest& test) {
  json out = {
      {"configured", test.configured}, {"ok", test.ok}, {"target", test.target}, {"detail", test.detail}};
  out["code"] = test.code ? json(test.code) : json(nullptr);
  return out;
}

}  // namespace

// Each route captures only the handle it needs, so the router's copies of the lambdas hold what
// their requests use.
void add_support_console_endpoints(http::Router& router, SupportConsole console) {
  auto desk = console.desk;
  auto images = console.images;
  // The size check comes before sniffing, and the type comes from the bytes' signature, not from
  // any header. A body over kMaxImageBytes answers 413, and a body that image_type_of cannot place
  // answers 415. The answer carries the url returned by add_staff.
  router.add({"POST", kAdminImageUploadPath, Access::Staff, Body::raw}, [images](const http::Call& call) {
    const auto& body = call.request.body;
    if (body.size() > support::kMaxImageBytes) return HttpResponse::error(413, kImageTooLarge);
    auto type = support::image_type_of(body);
    if (!type) return HttpResponse::error(415, kNotAnImage);
    return no_store(HttpResponse::json(200, {{"url", images->add_staff(*type, body)}}));
  });

  auto kb = console.kb;
  // The GET state answer is built by kb_state_json and is not stored by caches.
  router.add({"GET", "/api/admin/kb/rebuild", Access::Staff}, [kb](const http::Call&) {
    return no_store(HttpResponse::json(200, kb_state_json(kb->state())));
  });
  // Field checks and storing both happen in patch_kb; an InputError thrown there leaves this
  // lambda uncaught.
  router.add({"PATCH", "/api/admin/kb/rebuild", Access::Staff, Body::json},
             [kb](const http::Call& call) { return patch_kb(*kb, call.body); });
  // Body::raw lets the POST come without a JSON body. A StoreError answers 500 with a fixed
  // message. An EmbeddingError answers 502 with its own text after a prefix. Both failures report
  // 0 chunks, and other exceptions are not caught here.
  router.add({"POST", "/api/admin/kb/rebuild", Access::Staff, Body::raw}, [kb](const http::Call&) {
    try {
      return no_store(HttpResponse::json(200, {{"ok", true}, {"chunks", kb->rebuild()}}));
    } catch (const store::StoreError&) {
      return HttpResponse::json(500, {{"ok", false}, {"chunks", 0}, {"error", "重建失败,请重试"}});
    } catch (const support::EmbeddingError& e) {
      // The previous index stays in use.
      return HttpResponse::json(
          502, {{"ok", false}, {"chunks", 0}, {"error", std::string("重建失败:") + e.what()}});
    }
  });

  auto guide_writer = console.guide_writer;
  router.add({"POST", "/api/admin/cs-guide/generate", Access::Staff, Body::json},
             [kb, guide_writer](const http::Call& call) {
               // overwrite defaults to false when absent.
               bool overwrite = call.body.optional_boolean("overwrite").value_or(false);
               auto run = kb->generate_guides(guide_writer, overwrite);
               // ok is true when at least one guide was generated or when there was nothing to
               // generate. Generated 0 of total 0 is ok; generated 0 of total 4 is not.
               return no_store(HttpResponse::json(200, {{"ok", run.generated > 0 || run.total == 0},
                                                        {"generated", run.generated},
                                                        {"total", run.total}}));
             });

  // Both cs-config lambdas capture the same two pointers, so a PATCH is seen by the next GET.
  store::SettingsStore* settings = &console.settings;
  store::SecretStore* secrets = &console.secrets;
  router.add({"GET", "/api/admin/cs-config", Access::Staff}, [settings, secrets](const http::Call&) {
    return no_store(HttpResponse::json(200, cs_config_json(*settings, *secrets)));
  });
  router.add({"PATCH", "/api/admin/cs-config", Access::Staff, Body::json},
             [settings, secrets](const http::Call& call) {
               const input::Input& in = call.body;
               // Only one field is applied per request, the first found in the order
               // aiAutoHandoffEnabled, webSearchEnabled, webSearchApiKey, so a request with two of
               // them changes only the first. The answer is the whole config after the change.
               if (auto on = in.optional_boolean("aiAutoHandoffEnabled")) {
                 settings->put(kAutoHandoffSetting, *on);
               } else if (auto search = in.optional_boolean("webSearchEnabled")) {
                 settings->put(kWebSearchSetting, *search);
               } else if (auto key = in.optional_text("webSearchApiKey", 256)) {
                 // Trims whitespace at both ends, so "  abc " is stored as "abc". A key made only
                 // of whitespace is refused with 400 instead of being stored empty.
                 std::string trimmed = *key;
                 while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
                   trimmed.pop_back();
                 while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front())))
                   trimmed.erase(0, 1);
                 if (trimmed.empty()) return HttpResponse::error(400, "webSearchApiKey is empty");
                 secrets->put(kWebSearchKeySecret, trimmed);
               } else {
                 return HttpResponse::error(
                     400, "one of aiAutoHandoffEnabled, webSearchEnabled, webSearchApiKey is required");
               }
               return no_store(HttpResponse::json(200, cs_config_json(*settings, *secrets)));
             });

  auto channels = console.channels;
  // Tests both channels in one call and answers each as its own object, also when a channel is not
  // configured.
  router.add({"POST", "/api/admin/support-im-test", Access::Staff, Body::raw}, [channels](const http::Call&) {
    auto [lark, telegram] = channels->test();
    return no_store(HttpResponse::json(
        200, {{"lark", channel_test_json(lark)}, {"telegram", channel_test_json(telegram)}}));
  });

  // Inbound webhooks, admitted only with the secret staff stored.
  router.add({"POST", "/api/telegram/webhook", Access::Public, Body::raw},
             [channels](const http::Call& call) {
               // telegram_secret_matches judges the header's value. On a match the update is
               // acknowledged with ok true, and its body is not read here.
               if (!channels->telegram_secret_matches(call.request.header("x-telegram-bot-api-secret-token")))
                 return HttpResponse::error(401, "Unauthorized");
               return HttpResponse::json(200, {{"ok", true}});
             });
  router.add({"POST", "/api/lark/webhook", Access::Public, Body::json}, [channels](const http::Call& call) {
    const input::Input& in = call.body;
    // An encrypted event is refused with 400 before any token check.
    if (in.find("encrypt"))
      return HttpResponse::error(400, "encrypted events are not accepted; clear the encrypt key");
    // Schema 1.0 carries the token at the top, 2.0 in its header.
    auto token = in.optional_text("token", 256);
    // Falls back to header.token when there is no top-level token; when both are missing the
    // answer is 401.
    if (!token) token = in.object("header").optional_text("token", 256);
    if (!token || !channels->lark_token_matches(*token)) return HttpResponse::error(401, "Unauthorized");
    // A url_verification event gets its challenge echoed, and only after its token matched; other
    // events get an empty object.
    if (in.optional_text("type", 64).value_or("") == "url_verification")
      return HttpResponse::json(200, {{"challenge", in.optional_text("challenge", 256).value_or("")}});
    return HttpResponse::json(200, json::object());
  });
}

}  // namespace morvik::endpoints
