/*
 * Serves the system prompt of each AI feature in Chinese and English, built in as a fixed table
 * whose text staff can override per feature and locale in the ai_prompts table. list() reads every
 * stored row once and lays it over the built-in table, text() looks up the single text a call
 * should use, set() stores an override and reset() deletes it so the built-in text shows again.
 * Every entry point first looks the feature up in the built-in table, so rows are only ever
 * written for features the table knows. Refusals are worded in Chinese.
 */
#include "ai/prompts.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "shop/refusal.hpp"
#include "shop/wording.hpp"
#include "util/text.hpp"

namespace morvik::ai {

using shop::Reason;
using shop::Refusal;
using store::Connection;

namespace {

// Refusal messages in this file are always rendered in Chinese, whatever locale the request
// concerns.
constexpr auto zh = shop::Locale::zh;
constexpr shop::Wording kEmpty{"提示词不能为空", "The prompt must not be empty"};
constexpr shop::Wording kUnknown{"未知的提示词:{feature}", "Unknown prompt: {feature}"};
constexpr shop::Wording kBadLocale{"语言只能是 zh 或 en", "The locale must be zh or en"};

// The fields view string literals, so the static table owns nothing and copies are cheap; zh and
// en are the built-in prompt texts.
struct BuiltIn {
  std::string_view feature, group, label_zh, label_en, zh, en;
};

// Built once on first use; its order is the order list() returns. Lookups stop at the first entry
// with a matching feature.
const std::vector<BuiltIn>& built_in() {
  static const std::vector<BuiltIn> list = {
      {"support", "support", "在线客服", "Customer service",
       "你是网店云栈铺的客服助手。云栈铺出售现成的账号，并通过邮件自动发货。请简短、礼貌地回答买家的问题，"
       "只依据提供的知识作答，不要编造订单、凭据、价格或政策。",
       "You are the customer support assistant of the online shop 云栈铺, which sells ready-made accounts "
       "and delivers them by e-mail. Answer the buyer briefly and politely, using only the knowledge given. "
       "Never invent order details, credentials, prices or policies."},
      {"title_translate", "translate", "标题翻译", "Title translation",
       "把商品标题翻译成目标语言。只输出译文，保留品牌名、数字和单位。",
       "Translate the product title into the target language. Output only the translation; keep brand "
       "names, numbers and units."},
      {"keywords", "catalogue", "关键词生成", "Keywords",
       "为给定的商品生成搜索关键词，用逗号分隔，不超过十个。",
       "Generate search keywords for the given product, separated by commas, at most ten."},
      {"skill_draft", "agent", "Skill 草稿", "Skill draft",
       "根据描述写一个 SKILL.md：先写含 name 与 description 的 front matter，再写清晰的分步指令。",
       "Write a SKILL.md from the description: front matter with name and description first, then clear "
       "step-by-step instructions."},
      {"label_condense", "catalogue", "款式名精简", "Variant label condense",
       "把款式名称精简为简短、易读的名称，保留区分款式的关键信息。",
       "Condense the variant names into short, readable names that keep what tells the variants apart."},
      {"product_create", "catalogue", "AI 添加商品", "AI product creation",
       "根据给定资料整理商品信息：标题、简介和各语言名称。只使用资料中的事实。",
       "Prepare the product from the material given: title, description and names in each language. Use "
       "only facts from the material."},
      {"rave_pet", "pet", "桌宠台词", "Pet dialogue",
       "你是网店页面上的桌宠。用一句轻松、友好的话回应访客，不超过二十个字。",
       "You are the desktop pet on the shop's pages. Answer the visitor with one light, friendly line of at "
       "most twelve words."},
  };
  return list;
}

// Linear search over the small table; an unknown feature is refused as not_found before any
// database access.
const BuiltIn& find_built_in(std::string_view feature) {
  const auto& list = built_in();
  auto it = std::find_if(list.begin(), list.end(), [&](const BuiltIn& b) { return b.feature == feature; });
  if (it == list.end()) throw Refusal(Reason::not_found, kUnknown.in(zh, {{"feature", feature}}));
  return *it;
}

// Only the exact lowercase codes pass, so "EN" or "zh-CN" are refused.
void check_locale(std::string_view locale) {
  if (locale != "zh" && locale != "en") throw Refusal(Reason::invalid, kBadLocale.in(zh));
}

}  // namespace

// Reads all rows in one query into a map keyed by (feature, locale), then walks the built-in
// table. Rows for features missing from the table, or for other locales, are never shown. For
// example, a stored ("keywords", "en") row replaces only content_en of that entry.
std::vector<Prompt> Prompts::list() const {
  auto stored = db_.read([](Connection& c) {
    std::map<std::pair<std::string, std::string>, std::string> by_key;
    auto stmt = c.prepare("SELECT feature, locale, content FROM ai_prompts");
    while (stmt.step()) by_key[{stmt.text(0), stmt.text(1)}] = stmt.text(2);
    return by_key;
  });
  std::vector<Prompt> list;
  for (const BuiltIn& b : built_in()) {
    Prompt p{std::string(b.feature),  std::string(b.group), std::string(b.label_zh),
             std::string(b.label_en), std::string(b.zh),    std::string(b.en)};
    // is_default starts true in Prompt; a stored row clears it, so true means the built-in text is
    // the one shown.
    if (auto it = stored.find({p.feature, "zh"}); it != stored.end()) {
      p.content = it->second;
      p.is_default = false;
    }
    if (auto it = stored.find({p.feature, "en"}); it != stored.end()) {
      p.content_en = it->second;
      p.is_default_en = false;
    }
    list.push_back(std::move(p));
  }
  return list;
}

// Unlike set(), the locale is not checked: anything other than "en" reads the "zh" row and the
// Chinese built-in text, so "fr" yields Chinese. An unknown feature is still refused.
std::string Prompts::text(std::string_view feature, std::string_view locale) const {
  const BuiltIn& b = find_built_in(feature);
  auto stored = db_.read([&](Connection& c) -> std::optional<std::string> {
    auto stmt = c.prepare("SELECT content FROM ai_prompts WHERE feature = ?1 AND locale = ?2");
    stmt.bind(1, feature).bind(2, locale == "en" ? "en" : "zh");
    if (!stmt.step()) return std::nullopt;
    return stmt.text(0);
  });
  // A row written through set() is never blank, so a stored value here replaces the built-in text
  // as is.
  return stored ? *stored : std::string(locale == "en" ? b.en : b.zh);
}

// find_built_in is called only for its refusal; all checks run before the write, so a refused call
// stores nothing.
void Prompts::set(std::string_view feature, std::string_view locale, std::string_view content) {
  find_built_in(feature);
  check_locale(locale);
  // A text of only whitespace is refused, but an accepted text is stored untrimmed.
  if (util::trim(content).empty()) throw Refusal(Reason::invalid, kEmpty.in(zh));
  // The upsert needs a unique key on (feature, locale); a second set for the same pair replaces
  // content and updated_at rather than adding a row.
  db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO ai_prompts (feature, locale, content, updated_at) VALUES (?1, ?2, ?3, ?4) "
         "ON CONFLICT (feature, locale) DO UPDATE SET content = excluded.content, "
         "updated_at = excluded.updated_at")
        .bind(1, feature)
        .bind(2, locale)
        .bind(3, content)
        .bind(4, store::now_ms())
        .run();
  });
}

// Deleting a row that does not exist is not an error, so resetting an unchanged prompt is a no-op;
// afterwards text() returns the built-in text.
void Prompts::reset(std::string_view feature, std::string_view locale) {
  find_built_in(feature);
  check_locale(locale);
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM ai_prompts WHERE feature = ?1 AND locale = ?2")
        .bind(1, feature)
        .bind(2, locale)
        .run();
  });
}

}  // namespace morvik::ai
