/*
 * Builds the model request that asks for a subcategory's items to be split into tiers, and turns
 * the model's free-text answer into a StructurePlan that holds only the given items.
 * plan_structure sends kStructurePlanPrompt as the system text and one "#id title" line per item,
 * at most 300 of them, then passes the reply to read_structure_plan. That reader parses the
 * outermost braces of the answer as JSON and keeps at most twelve non-empty groups with distinct
 * slug codes. Each item goes to the first group that names it, and items that no group names join
 * the first group. A plan with fewer than two groups comes back with no groups and only a reason.
 */
#include "catalogue/structure_plan.hpp"

#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace morvik::catalogue {

namespace {

constexpr std::size_t kMaxItemsAsked = 300;
constexpr std::size_t kMaxTitle = 120;
constexpr std::size_t kMaxGroups = 12;
constexpr std::size_t kSamples = 3;

// Keeps ASCII letters and digits in lowercase and turns each run of other bytes into one hyphen.
// Leading and trailing hyphens are dropped before the result is cut to 40 characters, so "Old
// Account (EU)" gives "old-account-eu".
std::string slug(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c))
      out += static_cast<char>(std::tolower(c));
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.substr(0, 40);
}

// Returns a string member cut to 64 bytes, or an empty string when the member is missing or is not
// a string.
std::string text_of(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>().substr(0, 64) : std::string();
}

}  // namespace

const std::string_view kStructurePlanPrompt =
    "You split the items of one marketplace subcategory into tiers that a buyer would choose between "
    "(for example by account age, region or login type). Each user line is an item: \"#id title\". "
    "Answer with JSON only: {\"groups\": [{\"code\": \"short-latin-code\", \"labelZh\": \"中文名\", "
    "\"labelEn\": \"English name\", \"externalIds\": [ids]}], \"reason\": \"why, in one sentence\"}. "
    "Put every item in exactly one group. If the items do not split sensibly, answer one group.";

std::string structure_plan_request(const std::vector<SubcategoryItem>& items) {
  std::string lines;
  // Items past the first 300 are not sent. read_structure_plan still places them in the first
  // group, as it does any item no group names.
  for (std::size_t i = 0; i < items.size() && i < kMaxItemsAsked; ++i)
    lines += "#" + std::to_string(items[i].id) + " " + items[i].title.substr(0, kMaxTitle) + "\n";
  return lines;
}

StructurePlan read_structure_plan(std::string_view answer, const std::vector<SubcategoryItem>& items) {
  StructurePlan plan;
  auto start = answer.find('{');
  auto end = answer.rfind('}');
  // Only the span from the first '{' to the last '}' is parsed, so prose or fences around the JSON
  // are ignored. Parsing without exceptions gives a discarded value on bad JSON, which is not an
  // object and so yields the fallback reason.
  nlohmann::json parsed = start == std::string_view::npos || end == std::string_view::npos || end < start
                              ? nlohmann::json()
                              : nlohmann::json::parse(answer.substr(start, end - start + 1), nullptr, false);
  if (parsed.is_object()) plan.reason = text_of(parsed, "reason");
  const nlohmann::json* groups =
      parsed.is_object() && parsed.contains("groups") ? &parsed["groups"] : nullptr;
  if (!groups || !groups->is_array()) {
    if (plan.reason.empty()) plan.reason = "The model gave no readable plan.";
    return plan;
  }

  std::map<std::int64_t, const SubcategoryItem*> known;
  for (const auto& item : items) known[item.id] = &item;
  std::set<std::int64_t> placed;
  std::set<std::string> codes;
  for (const auto& group : *groups) {
    // Entries that are not objects are skipped, and so is every entry once twelve groups have been
    // kept; kMaxGroups counts kept groups only.
    if (!group.is_object() || plan.groups.size() == kMaxGroups) continue;
    PlannedGroup out;
    out.label_zh = text_of(group, "labelZh");
    out.label_en = text_of(group, "labelEn");
    out.code = slug(text_of(group, "code"));
    // The code falls back from the model's code to the slugged English label, then to "tier".
    if (out.code.empty()) out.code = slug(out.label_en);
    if (out.code.empty()) out.code = "tier";
    const std::string base = out.code;
    // A code already taken gets -2, -3 and so on appended, so a second "tier" becomes "tier-2".
    // Only kept groups enter codes, so a group dropped for having no ids reserves nothing.
    for (int n = 2; codes.contains(out.code); ++n) out.code = base + "-" + std::to_string(n);
    // An id counts only if it is an integer, belongs to items and is not already placed.
    // placed.insert does the check and the claim in one step, which keeps each item in exactly one
    // group.
    if (auto ids = group.find("externalIds"); ids != group.end() && ids->is_array())
      for (const auto& id : *ids)
        if (id.is_number_integer() && known.contains(id.get<std::int64_t>()) &&
            placed.insert(id.get<std::int64_t>()).second)
          out.external_ids.push_back(id.get<std::int64_t>());
    if (out.external_ids.empty()) continue;
    codes.insert(out.code);
    plan.groups.push_back(std::move(out));
  }
  // One group is no split at all, so fewer than two discards the groups but keeps the model's
  // reason.
  if (plan.groups.size() < 2) {
    plan.groups.clear();
    return plan;
  }
  // Items the model left out are appended in input order, after the ids it gave.
  for (const auto& item : items)
    if (!placed.contains(item.id)) plan.groups.front().external_ids.push_back(item.id);
  // Each group gets up to three sample titles, taken from its first ids. Every id here came from
  // items, so each known[] lookup finds an entry.
  for (auto& group : plan.groups)
    for (std::size_t i = 0; i < group.external_ids.size() && i < kSamples; ++i)
      group.sample_titles.push_back(known[group.external_ids[i]]->title);
  return plan;
}

StructurePlan plan_structure(ai::AiGateway& ai, const std::vector<SubcategoryItem>& items) {
  // Fewer than two items cannot form two tiers, so the model is not asked.
  if (items.size() < 2) return {{}, "The subcategory has fewer than two items."};
  ai::AiRequest request;
  request.feature = "category_plan";
  request.system = kStructurePlanPrompt;
  request.messages = {{"user", structure_plan_request(items)}};
  request.max_tokens = 4096;
  ai::AiAnswer answer = ai.complete(request);
  // A failed gateway call is thrown rather than returned as an empty plan, so callers can tell a
  // model failure from a plan that did not split.
  if (!answer.ok) throw std::runtime_error(answer.error.empty() ? "the model did not answer" : answer.error);
  return read_structure_plan(answer.text, items);
}

}  // namespace morvik::catalogue
