/*
 * Registers staff routes for the AI helpers: prompt translation and skill drafting through the AI
 * gateway, the image-translation settings with their API key kept in the secret store, importing
 * skill packages from a link or an uploaded ZIP, and storing and serving the binary assets of
 * skills. Every route requires Access::Staff. Each lambda captures its own copy of AiParts and
 * reaches the gateway, settings, secrets, prompts and skills through it. Both import routes turn
 * their SkillPackage into JSON through package_reply, and handler-level refusals and gateway
 * failures answer {ok:false, error} through failure().
 */
#include "endpoints/endpoints.hpp"
#include "outside/web/link_fetch.hpp"
#include "util/text.hpp"
#include "util/url_codec.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;
using json = nlohmann::json;

namespace {

// The secret-store name of the image-translation key. Replies show only its mask.
constexpr const char* kImgTransKey = "imgtrans_api_key";
// Upper bound, in characters, on a prompt sent for translation.
constexpr std::size_t kPromptMax = 50'000;

HttpResponse failure(int status, std::string_view message) {
  return no_store(HttpResponse::json(status, {{"ok", false}, {"error", message}}));
}

json file_json(const ai::SkillFile& f) {
  // Binary files are sent as a reference (url, mime, size). Any other type is sent as text with
  // its content inline.
  if (f.type == "binary")
    return {{"path", f.path}, {"type", "binary"}, {"url", f.url}, {"mime", f.mime}, {"size", f.size}};
  return {{"path", f.path}, {"type", "text"}, {"content", f.content}};
}

HttpResponse package_reply(const ai::SkillPackage& package) {
  json files = json::array();
  for (const ai::SkillFile& f : package.files) files.push_back(file_json(f));
  return no_store(HttpResponse::json(
      200, {{"ok", true}, {"name", package.name}, {"description", package.description}, {"files", files}}));
}

bool is_zip(std::string_view bytes) {
  // The ZIP local-file-header signature. Any other body is read as SKILL.md text.
  return bytes.starts_with(std::string_view("PK\x03\x04", 4));
}

// "sk-abc…wxyz": enough to recognise a key, never enough to use it.
std::string mask_of(std::string_view key) {
  // Keys of 8 characters or fewer become all stars, so the 3 leading and 4 trailing characters
  // shown never make up the whole key. "sk-abcdefwxyz" (13 characters) gives "sk-****wxyz".
  if (key.size() <= 8) return std::string(key.size(), '*');
  return std::string(key.substr(0, 3)) + "****" + std::string(key.substr(key.size() - 4));
}

json imgtrans_config(const store::SettingsStore& settings, const store::SecretStore& secrets) {
  auto key = secrets.get(kImgTransKey);
  // A setting that is absent or not a string reads as the fallback.
  auto text = [&settings](const char* name, const char* fallback) {
    auto value = settings.get(name);
    return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
  };
  std::string region = text("imgtrans_region", "intl");
  // Any stored region other than "cn" is reported as "intl". The key itself is never returned,
  // only whether one exists and its mask.
  return {{"enabled", settings.get_bool("imgtrans_enabled", false)},
          {"hasKey", key.has_value()},
          {"keyMask", key ? mask_of(*key) : ""},
          {"region", region == "cn" ? "cn" : "intl"},
          {"detectModel", text("imgtrans_detect_model", "qwen-vl-max")},
          {"editModel", text("imgtrans_edit_model", "wanx2.1-imageedit")},
          {"dryRun", settings.get_bool("imgtrans_dry_run", false)}};
}

}  // namespace

void add_ai_endpoints(http::Router& router, AiParts parts) {
  router.add({"POST", "/api/admin/translate-prompt", Access::Staff, Body::json},
             [parts](const http::Call& call) {
               const std::string text = call.body.text("text", kPromptMax);
               const std::string target = call.body.text("target", 8);
               // The target is checked before the text, so a bad target answers 400 even when the
               // text is blank.
               if (target != "zh" && target != "en") return failure(400, "target must be zh or en");
               if (util::trim(text).empty()) return failure(400, "提示词不能为空");
               ai::AiRequest request;
               request.feature = "prompt_translate";
               request.system =
                   target == "en"
                       ? "Translate the system prompt the user sends into English. Keep its meaning, tone, "
                         "placeholders and formatting. Output only the translation."
                       : "把用户发来的系统提示词翻译成简体中文。保留原意、语气、占位符和格式。只输出译文。";
               request.messages = {{"user", text}};
               request.max_tokens = 4096;
               ai::AiAnswer answer = parts.gateway.complete(request);
               // An answer that is only whitespace counts as a failure. The gateway's own error is
               // preferred to the default message.
               if (!answer.ok || util::trim(answer.text).empty())
                 return failure(502, answer.error.empty() ? "翻译失败" : answer.error);
               return no_store(HttpResponse::json(200, {{"ok", true}, {"translated", answer.text}}));
             });

  router.add({"GET", "/api/admin/imgtrans", Access::Staff}, [parts](const http::Call&) {
    return no_store(HttpResponse::json(200, imgtrans_config(parts.settings, parts.secrets)));
  });

  router.add({"POST", "/api/admin/imgtrans", Access::Staff, Body::json}, [parts](const http::Call& call) {
    const input::Input& in = call.body;
    // region defaults to "intl" and must be "intl" or "cn".
    const std::string region = in.optional_text("region", 8).value_or("intl");
    if (region != "intl" && region != "cn") return failure(400, "region must be intl or cn");
    auto model = [&in](const char* name) {
      // Model names are trimmed, and an absent one is saved as empty text.
      return std::string(util::trim(in.optional_text(name, 128).value_or("")));
    };
    const std::string detect = model("detectModel"), edit = model("editModel");
    std::optional<std::string> key = in.optional_text("apiKey", 512);
    if (key) key = std::string(util::trim(*key));
    // Every setting is written on each save. enabled and dryRun become false when omitted.
    parts.settings.put("imgtrans_enabled", in.optional_boolean("enabled").value_or(false));
    parts.settings.put("imgtrans_region", region);
    parts.settings.put("imgtrans_detect_model", detect);
    parts.settings.put("imgtrans_edit_model", edit);
    parts.settings.put("imgtrans_dry_run", in.optional_boolean("dryRun").value_or(false));
    // Only a non-blank key replaces the stored one, so an omitted or blank apiKey keeps the
    // current key; this route cannot remove it.
    if (key && !key->empty()) parts.secrets.put(kImgTransKey, *key);
    return no_store(HttpResponse::json(200, imgtrans_config(parts.settings, parts.secrets)));
  });

  router.add({"POST", "/api/admin/skill-draft", Access::Staff, Body::json}, [parts](const http::Call& call) {
    const std::string description = call.body.text("description", 4000);
    if (util::trim(description).empty()) return failure(400, "请先描述这个 skill");
    ai::AiRequest request;
    request.feature = "skill_draft";
    // The system prompt is the stored "skill_draft" text in Chinese.
    request.system = parts.prompts.text("skill_draft", "zh");
    request.messages = {{"user", description}};
    request.max_tokens = 4096;
    ai::AiAnswer answer = parts.gateway.complete(request);
    // Unlike translation, an empty answer is accepted here.
    if (!answer.ok) return failure(502, answer.error.empty() ? "生成失败" : answer.error);
    return no_store(HttpResponse::json(200, {{"ok", true}, {"skillMd", answer.text}}));
  });

  // A link to a ZIP archive or to a SKILL.md.
  router.add(
      {"POST", "/api/admin/skill-import-url", Access::Staff, Body::json}, [parts](const http::Call& call) {
        // The URL is trimmed. The download is capped at the skills' total-byte limit, and private
        // addresses are allowed only when the kSkillImportAllowPrivate setting is on.
        const std::string url(util::trim(call.body.text("url", 2048)));
        outside::web::LinkLimits limits;
        limits.max_bytes = parts.skills.limits().max_total_bytes;
        limits.allow_private = parts.settings.get_bool(kSkillImportAllowPrivate, false);
        outside::web::FetchedLink fetched = outside::web::fetch_link(url, limits);
        // ZIP or text is chosen by the first bytes of the body, not by the URL or any content
        // type.
        return package_reply(is_zip(fetched.body) ? ai::read_skill_zip(fetched.body, parts.skills.limits())
                                                  : ai::read_skill_text(fetched.body, parts.skills.limits()));
      });

  router.add({"POST", kSkillImportZipPath, Access::Staff, Body::raw}, [parts](const http::Call& call) {
    return package_reply(ai::read_skill_zip(call.request.body, parts.skills.limits()));
  });

  router.add({"POST", std::string(ai::kSkillAssetPath), Access::Staff, Body::raw},
             [parts](const http::Call& call) {
               // slug and path come from the query because the body holds the asset's raw bytes.
               auto slug = url::query_value(call.request.query, "slug");
               auto path = url::query_value(call.request.query, "path");
               if (!slug || slug->empty() || !path || path->empty())
                 return failure(400, "slug and path are required");
               ai::SkillFile file = parts.skills.put_asset(*slug, *path, call.request.body);
               return no_store(HttpResponse::json(200, {{"ok", true},
                                                        {"url", file.url},
                                                        {"mime", file.mime},
                                                        {"size", file.size},
                                                        {"path", file.path}}));
             });

  router.add({"GET", std::string(ai::kSkillAssetPath) + "/", Access::Staff, Body::none, true},
             [parts](const http::Call& call) {
               // The id is the part of the request path after the asset prefix and its slash.
               std::string_view id_text =
                   std::string_view(call.request.path).substr(ai::kSkillAssetPath.size() + 1);
               std::int64_t id = 0;
               for (char c : id_text) {
                 // Digits only. The guard stops before id passes INT64_MAX/10 - 10, so id * 10 + 9
                 // never overflows. Any non-digit answers 404.
                 if (c < '0' || c > '9' || id > (INT64_MAX / 10 - 10)) return failure(404, "Not found");
                 id = id * 10 + (c - '0');
               }
               // An empty id skips the loop and is refused here without a lookup.
               auto asset = id_text.empty() ? std::nullopt : parts.skills.asset(id);
               if (!asset) return failure(404, "Not found");
               HttpResponse response;
               response.status = 200;
               response.body = std::move(asset->bytes);
               // Shown by the browser as a download, never as a page of ours.
               response.set_header("Content-Type", asset->mime);
               response.set_header("Content-Disposition", "attachment");
               response.set_header("X-Content-Type-Options", "nosniff");
               return no_store(std::move(response));
             });
}

}  // namespace morvik::endpoints
