/*
 * Groups supplier items of one category and subcategory into logical variants, whose members are
 * ordered by position with position 0 as the primary. settle reconciles stored membership with
 * where items are filed before anything is read; load then builds each variant with its derived
 * cost range, price and stock. Staff changes, pending-review decisions and moves each run in one
 * write transaction and then call rebuild_variant_bound_products. New supplier items arrive
 * through take_in as pending_review variants; extract_attributes asks the model for grouping keys,
 * which take_in uses to propose a target variant and suggest uses to propose merges that apply
 * carries out.
 */
#include "catalogue/logical_variants.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "catalogue/product_admin.hpp"
#include "shop/refusal.hpp"
#include "shop/wording.hpp"

namespace morvik::catalogue {

using shop::Reason;
using shop::Refusal;
using store::Connection;

namespace {

// refuse passes only the Chinese text of these wordings to the Refusal.
constexpr shop::Wording kVariantMissing{"款式不存在或已被删除", "That logical variant no longer exists"};
constexpr shop::Wording kMemberMissing{"成员不存在或已移出", "That member is no longer in a logical variant"};
constexpr shop::Wording kSubcategoryMissing{"子分类不存在或已被删除", "That subcategory no longer exists"};
constexpr shop::Wording kNotPending{"该款式不在待确认区", "That logical variant is not awaiting review"};
constexpr shop::Wording kAlreadyThere{"款式已在该子分类", "The logical variant is already there"};
constexpr shop::Wording kCountsChanged{"迁移前后数量不一致,已撤销",
                                       "The move would lose or duplicate items; nothing was changed"};
constexpr shop::Wording kAiFailed{"AI 调用失败:{why}", "The AI call failed: {why}"};

// Each title sent to the model is cut to this many bytes.
constexpr std::size_t kMaxTitleAsked = 160;

Refusal refuse(Reason reason, const shop::Wording& wording, shop::Wording::Args args = {}) {
  return Refusal(reason, wording.in(shop::Locale::zh, args));
}

// Wall-clock milliseconds since the epoch, stored as created_at and extracted_at.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Lowers byte by byte through std::tolower.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Trims spaces, tabs, CR and LF from both ends; text of only these gives an empty string.
std::string trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// The JSON object somewhere in a model's answer; null when there is none.
nlohmann::json json_in(std::string_view answer) {
  // Takes the span from the first "{" to the last "}", so prose around the JSON is ignored: "Sure:
  // {\"a\":1} done" parses as {"a":1}. Parsing does not throw; a malformed span gives null.
  auto start = answer.find('{');
  auto end = answer.rfind('}');
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) return {};
  auto parsed = nlohmann::json::parse(answer.substr(start, end - start + 1), nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

// Strings are cut to 64 bytes before trimming; integers become decimal text; other types and
// absent keys give an empty string.
std::string text_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return trimmed(it->get<std::string>().substr(0, 64));
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return {};
}

// Absent or non-numeric gives 0; values are clamped, so 1.7 becomes 1.
double confidence_member(const nlohmann::json& object) {
  auto it = object.find("confidence");
  if (it == object.end() || !it->is_number()) return 0;
  return std::clamp(it->get<double>(), 0.0, 1.0);
}

// Integers pass as they are; a string passes only if it is 1 to 15 ASCII digits, so stoll cannot
// overflow: "12" gives 12, while "12a", "-3" or "" give none.
std::optional<std::int64_t> id_member(const nlohmann::json& object) {
  auto it = object.find("id");
  if (it != object.end() && it->is_number_integer()) return it->get<std::int64_t>();
  if (it != object.end() && it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    if (!text.empty() && text.size() < 16 && std::all_of(text.begin(), text.end(), ::isdigit))
      return std::stoll(text);
  }
  return std::nullopt;
}

// ------------------------------------------------------------- storage ----

struct SubcategoryRef {
  // Codes, not ids: supplier_items files items by these two text values.
  std::string category, subcategory;
};

// Resolves a subcategory id to the pair of codes items are filed under; an unknown id is refused
// as not found.
SubcategoryRef require_subcategory(Connection& c, std::int64_t id) {
  auto stmt = c.prepare(
      "SELECT c.code, s.code FROM platform_subcategories s JOIN platform_categories c ON c.id = "
      "s.category_id "
      "WHERE s.id = ?1");
  stmt.bind(1, id);
  if (!stmt.step()) throw refuse(Reason::not_found, kSubcategoryMissing);
  return {stmt.text(0), stmt.text(1)};
}

void require_variant(Connection& c, std::int64_t id) {
  auto stmt = c.prepare("SELECT 1 FROM logical_variants WHERE id = ?1");
  stmt.bind(1, id);
  if (!stmt.step()) throw refuse(Reason::not_found, kVariantMissing);
}

// A member row whose lv_id is NULL (removed by remove_member) counts as not found.
std::int64_t variant_of_member(Connection& c, std::int64_t external_id) {
  auto stmt =
      c.prepare("SELECT lv_id FROM logical_variant_members WHERE external_id = ?1 AND lv_id IS NOT NULL");
  stmt.bind(1, external_id);
  if (!stmt.step()) throw refuse(Reason::not_found, kMemberMissing);
  return stmt.integer(0);
}

// Positions 0..n-1 in the given order (the first is the primary).
void renumber(Connection& c, std::int64_t lv_id, std::optional<std::int64_t> first = std::nullopt) {
  // Ties in position fall back to external id. With first, std::rotate brings that id to the front
  // and keeps the others' order: [5, 7, 9] with first 9 becomes [9, 5, 7]; an id not in the
  // variant leaves the order as read.
  auto stmt = c.prepare(
      "SELECT external_id FROM logical_variant_members WHERE lv_id = ?1 ORDER BY position, external_id");
  stmt.bind(1, lv_id);
  std::vector<std::int64_t> ids;
  while (stmt.step()) ids.push_back(stmt.integer(0));
  if (first) {
    auto it = std::find(ids.begin(), ids.end(), *first);
    if (it != ids.end()) std::rotate(ids.begin(), it, it + 1);
  }
  for (std::size_t i = 0; i < ids.size(); ++i)
    c.prepare("UPDATE logical_variant_members SET position = ?2 WHERE external_id = ?1")
        .bind(1, ids[i])
        .bind(2, static_cast<std::int64_t>(i))
        .run();
}

// Deletes every memberless variant in the whole table, not just in one subcategory; member rows
// with a NULL lv_id do not keep a variant alive.
void drop_empty_variants(Connection& c) {
  c.exec(
      "DELETE FROM logical_variants WHERE NOT EXISTS "
      "(SELECT 1 FROM logical_variant_members m WHERE m.lv_id = logical_variants.id)");
}

// Returns the new variant's row id; callers add members with join_variant.
std::int64_t new_variant(Connection& c, std::string_view status = "active") {
  c.prepare("INSERT INTO logical_variants (status, created_at) VALUES (?1, ?2)")
      .bind(1, status)
      .bind(2, now_ms())
      .run();
  return c.last_insert_id();
}

// The new position is one past the variant's highest, or 0 for an empty variant. Because
// external_id is the conflict key, joining moves an item out of any variant it was in, so an item
// belongs to at most one; the variant it left is neither renumbered nor dropped here.
void join_variant(Connection& c, std::int64_t external_id, std::int64_t lv_id) {
  c.prepare(
       "INSERT INTO logical_variant_members (external_id, lv_id, position) VALUES (?1, ?2, "
       "(SELECT COALESCE(MAX(position) + 1, 0) FROM logical_variant_members WHERE lv_id = ?2)) "
       "ON CONFLICT (external_id) DO UPDATE SET lv_id = excluded.lv_id, position = excluded.position")
      .bind(1, external_id)
      .bind(2, lv_id)
      .run();
}

// Brings the subcategory's variants in line with its items: members filed
// elsewhere than their variant's primary leave it, and every item never
// listed gets a variant of its own.
void settle(Connection& c, std::string_view category, std::string_view subcategory) {
  // Reads every member of each variant that has at least one member filed here. The first row of
  // each lv_id is its primary; a later member filed elsewhere is a stray. For example, if variant
  // 4's primary is in aged and a member in pva, that member's row is deleted here and it gets a
  // variant of its own when pva is settled.
  auto stmt = c.prepare(
      "SELECT m.external_id, m.lv_id, COALESCE(i.category, ''), COALESCE(i.subcategory, '') "
      "FROM logical_variant_members m JOIN supplier_items i ON i.id = m.external_id "
      "WHERE m.lv_id IN (SELECT m2.lv_id FROM logical_variant_members m2 JOIN supplier_items i2 "
      "ON i2.id = m2.external_id WHERE i2.category = ?1 AND i2.subcategory = ?2) "
      "ORDER BY m.lv_id, m.position, m.external_id");
  stmt.bind(1, category).bind(2, subcategory);
  std::vector<std::int64_t> strays;
  std::int64_t current = -1;
  std::pair<std::string, std::string> primary;
  while (stmt.step()) {
    std::pair<std::string, std::string> place{stmt.text(2), stmt.text(3)};
    if (stmt.integer(1) != current) {
      current = stmt.integer(1);
      primary = place;
    } else if (place != primary) {
      strays.push_back(stmt.integer(0));
    }
  }
  for (auto id : strays)
    c.prepare("DELETE FROM logical_variant_members WHERE external_id = ?1").bind(1, id).run();

  // Only items with no member row at all; items removed with remove_member keep a row with NULL
  // lv_id and are not given a variant again.
  auto fresh = c.prepare(
      "SELECT id FROM supplier_items i WHERE category = ?1 AND subcategory = ?2 AND NOT EXISTS "
      "(SELECT 1 FROM logical_variant_members m WHERE m.external_id = i.id) ORDER BY id");
  fresh.bind(1, category).bind(2, subcategory);
  std::vector<std::int64_t> ids;
  while (fresh.step()) ids.push_back(fresh.integer(0));
  for (auto id : ids) join_variant(c, id, new_variant(c));
  // Only removing strays can empty a variant here, so the cleanup is skipped when there were none.
  if (!strays.empty()) drop_empty_variants(c);
}

void read_members(Connection& c, std::string_view category, std::string_view subcategory,
                  std::map<std::int64_t, std::vector<Member>>& by_variant) {
  // title prefers a non-empty English title, title_zh is the stored title; the last column counts
  // pool credentials not yet given to an order.
  auto stmt = c.prepare(
      "SELECT m.lv_id, m.external_id, i.supplier_code, COALESCE(NULLIF(i.title_en, ''), i.title), i.title, "
      "i.min_price_cents, i.active, m.locked, i.total_stock, "
      "(SELECT COUNT(*) FROM credentials k WHERE k.pool_key = i.pool_key AND k.order_id IS NULL) "
      "FROM logical_variant_members m JOIN supplier_items i ON i.id = m.external_id "
      "WHERE i.category = ?1 AND i.subcategory = ?2 AND m.lv_id IS NOT NULL "
      "ORDER BY m.lv_id, m.position, m.external_id");
  stmt.bind(1, category).bind(2, subcategory);
  while (stmt.step()) {
    Member m;
    m.external_id = stmt.integer(1);
    m.supplier_code = stmt.text(2);
    m.title = stmt.text(3);
    m.title_zh = stmt.text(4);
    m.cost_cents = stmt.integer(5);
    m.enabled = stmt.integer(6) != 0;
    m.locked = stmt.integer(7) != 0;
    // Negative supplier stock is read as 0; an item is sold out when neither supplier nor local
    // pool has any.
    m.direct_stock = std::max<std::int64_t>(stmt.integer(8), 0);
    m.local_pool = stmt.integer(9);
    m.sold_out = m.direct_stock + m.local_pool <= 0;
    by_variant[stmt.integer(0)].push_back(std::move(m));
  }
}

// Stock sums only enabled members. Costs come from enabled members in stock, else all enabled
// members, else all members: with enabled costs 300 (in stock) and 500 (sold out) and a disabled
// 100, min and max are both 300 and the price uses [300].
void derive(LogicalVariant& v) {
  std::vector<std::int64_t> in_stock, enabled, all;
  for (const auto& m : v.members) {
    all.push_back(m.cost_cents);
    if (!m.enabled) continue;
    enabled.push_back(m.cost_cents);
    v.stock_pool += m.local_pool;
    v.stock_direct += m.direct_stock;
    if (!m.sold_out) in_stock.push_back(m.cost_cents);
  }
  // Price on what can be bought; failing that, on what is listed.
  const auto& costs = !in_stock.empty() ? in_stock : !enabled.empty() ? enabled : all;
  if (!costs.empty()) {
    v.min_cost_cents = *std::min_element(costs.begin(), costs.end());
    v.max_cost_cents = *std::max_element(costs.begin(), costs.end());
  }
  v.price_cost_cents = price_cost(v.pricing_mode, costs, v.manual_cost_cents);
}

// The subcategory's variants in display order, members primary first.
std::vector<LogicalVariant> load(Connection& c, std::string_view category, std::string_view subcategory) {
  // The map yields variants by ascending id; a variant whose row is missing is skipped. An unknown
  // pricing mode name is read as max.
  std::map<std::int64_t, std::vector<Member>> members;
  read_members(c, category, subcategory, members);
  std::vector<LogicalVariant> list;
  for (auto& [id, list_members] : members) {
    auto stmt = c.prepare(
        "SELECT id, enabled, COALESCE(label_zh, ''), COALESCE(label_en, ''), COALESCE(desc_zh, ''), "
        "COALESCE(desc_en, ''), sort_order, sourcing_mode, pricing_mode, manual_cost_cents, status, "
        "target_lv_id, confidence FROM logical_variants WHERE id = ?1");
    stmt.bind(1, id);
    if (!stmt.step()) continue;
    LogicalVariant v;
    v.id = id;
    v.enabled = stmt.integer(1) != 0;
    v.label_zh = stmt.text(2);
    v.label_en = stmt.text(3);
    v.desc_zh = stmt.text(4);
    v.desc_en = stmt.text(5);
    v.sort_order = stmt.integer(6);
    v.sourcing_mode = stmt.optional_text(7);
    v.pricing_mode = pricing_mode_named(stmt.text(8)).value_or(PricingMode::max);
    v.manual_cost_cents = stmt.optional_integer(9);
    v.status = stmt.text(10);
    v.target_lv_id = stmt.optional_integer(11);
    v.confidence = stmt.optional_real(12);
    v.members = std::move(list_members);
    derive(v);
    list.push_back(std::move(v));
  }
  // Display order is sort_order, then id.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a.sort_order != b.sort_order ? a.sort_order < b.sort_order : a.id < b.id;
  });
  return list;
}

// No supplier filter lets every variant through.
bool has_supplier(const LogicalVariant& v, const std::optional<std::string>& supplier_code) {
  if (!supplier_code) return true;
  return std::any_of(v.members.begin(), v.members.end(),
                     [&](const Member& m) { return m.supplier_code == *supplier_code; });
}

// Case-insensitive substring search over labels, "lv#<id>", member titles, "#<external id>" and
// supplier codes; "LV#12" matches variants 12 and 120.
bool matches(const LogicalVariant& v, const std::optional<std::string>& search) {
  if (!search) return true;
  const std::string needle = lower(*search);
  auto has = [&](std::string_view text) { return lower(text).find(needle) != std::string::npos; };
  if (has(v.label_zh) || has(v.label_en) || has("lv#" + std::to_string(v.id))) return true;
  return std::any_of(v.members.begin(), v.members.end(), [&](const Member& m) {
    return has(m.title) || has(m.title_zh) || has("#" + std::to_string(m.external_id)) ||
           has(m.supplier_code);
  });
}

// Falls back from the Chinese label to the primary's titles, then to "lv#<id>".
std::string display_label(const LogicalVariant& v) {
  if (!trimmed(v.label_zh).empty()) return trimmed(v.label_zh);
  if (!v.members.empty()) {
    if (!v.members.front().title_zh.empty()) return v.members.front().title_zh;
    if (!v.members.front().title.empty()) return v.members.front().title;
  }
  return "lv#" + std::to_string(v.id);
}

struct AskedItem {
  std::int64_t id = 0;
  std::string line;  // "#id English title | Chinese title"
};

// One line per item, each ending in a newline, as the prompts describe.
std::string item_lines(const std::vector<AskedItem>& items) {
  std::string lines;
  for (const auto& item : items) lines += item.line + "\n";
  return lines;
}

AskedItem asked(std::int64_t id, std::string_view title, std::string_view title_zh) {
  return {id, "#" + std::to_string(id) + " " + std::string(title.substr(0, kMaxTitleAsked)) + " | " +
                  std::string(title_zh.substr(0, kMaxTitleAsked))};
}

// Sends the items as one user message; a failed call becomes an unavailable refusal that carries
// the gateway's error text.
std::string ask(ai::AiGateway& ai, std::string_view feature, std::string_view system,
                const std::vector<AskedItem>& items) {
  ai::AiRequest request;
  request.feature = std::string(feature);
  request.system = std::string(system);
  request.messages = {{"user", item_lines(items)}};
  request.max_tokens = 4096;
  auto answer = ai.complete(request);
  if (!answer.ok) throw refuse(Reason::unavailable, kAiFailed, {{"why", answer.error}});
  return answer.text;
}

}  // namespace

// Its answer is read by json_in, id_member, text_member and confidence_member in
// extract_attributes.
const std::string_view kExtractAttrsPrompt =
    "You read marketplace listings of ready-made accounts. Each user line is an item: \"#id English title | "
    "Chinese title\". For every item name what a buyer compares: the platform, the kind of account (aged, "
    "pva, verified, fresh...), the registration years, the region, and anything else that sets it apart. "
    "Answer with JSON only: {\"items\": [{\"id\": id, \"platform\": \"\", \"kind\": \"\", \"years\": \"\", "
    "\"region\": \"\", \"extra\": \"\", \"confidence\": 0.0}]}. Leave unknown attributes empty; confidence "
    "(0 to 1) says how sure you are that the attributes describe the item completely.";

// Used by suggest in its name mode; each name becomes a grouping key once lowercased.
const std::string_view kCondenseNamesPrompt =
    "You condense marketplace listings of ready-made accounts into short canonical names, so that "
    "listings of the same thing from different sellers get the same name. Each user line is an item: "
    "\"#id English title | Chinese title\". Answer with JSON only: {\"names\": [{\"id\": id, \"name\": "
    "\"short english name\", \"confidence\": 0.0}]}.";

// An unknown name gives none, so callers choose the fallback.
std::optional<PricingMode> pricing_mode_named(std::string_view name) {
  if (name == "max") return PricingMode::max;
  if (name == "min") return PricingMode::min;
  if (name == "median") return PricingMode::median;
  if (name == "manual") return PricingMode::manual;
  return std::nullopt;
}

// max and any unlisted value are named "max".
std::string_view pricing_mode_name(PricingMode mode) {
  switch (mode) {
    case PricingMode::min:
      return "min";
    case PricingMode::median:
      return "median";
    case PricingMode::manual:
      return "manual";
    case PricingMode::max:
      break;
  }
  return "max";
}

// manual with a stored value returns it even with no costs; manual without one falls through to
// max. costs is taken by value, so sorting does not reach the caller. Odd median: [100, 200, 900]
// gives 200; even: [100, 201] sums to 301, giving 150 + 1 = 151.
std::optional<std::int64_t> price_cost(PricingMode mode, std::vector<std::int64_t> costs,
                                       std::optional<std::int64_t> manual) {
  if (mode == PricingMode::manual && manual) return manual;
  if (costs.empty()) return std::nullopt;
  std::sort(costs.begin(), costs.end());
  switch (mode) {
    case PricingMode::min:
      return costs.front();
    case PricingMode::median: {
      auto n = costs.size();
      if (n % 2 == 1) return costs[n / 2];
      // Half a cent rounds up, as the shop rounds money.
      auto sum = costs[n / 2 - 1] + costs[n / 2];
      return sum / 2 + sum % 2;
    }
    case PricingMode::max:
    case PricingMode::manual:
      break;
  }
  return costs.back();
}

// The place comes from the primary member. Returns none when the variant is missing, the primary
// has no category or subcategory, or the variant is disabled or not active. Sourcing falls back
// from the variant to its subcategory to "pool", and anything other than "direct" is sold as pool.
std::optional<SoldVariant> sold_variant(Connection& c, std::int64_t lv_id) {
  auto place = c.prepare(
      "SELECT i.category, i.subcategory, i.pool_key, v.enabled, v.status, "
      "COALESCE(v.sourcing_mode, (SELECT s.sourcing_mode FROM platform_subcategories s JOIN "
      "platform_categories pc ON pc.id = s.category_id WHERE pc.code = i.category AND s.code = "
      "i.subcategory), 'pool') "
      "FROM logical_variants v JOIN logical_variant_members m ON m.lv_id = v.id "
      "JOIN supplier_items i ON i.id = m.external_id WHERE v.id = ?1 ORDER BY m.position, m.external_id "
      "LIMIT 1");
  place.bind(1, lv_id);
  if (!place.step() || place.is_null(0) || place.is_null(1)) return std::nullopt;
  if (place.integer(3) == 0 || place.text(4) != "active") return std::nullopt;
  SoldVariant sold;
  sold.id = lv_id;
  sold.category = place.text(0);
  sold.subcategory = place.text(1);
  sold.pool_key = place.optional_text(2);
  sold.sourcing_mode = place.text(5) == "direct" ? "direct" : "pool";
  // Loads the whole subcategory to reuse the derived price; only members filed there count, and a
  // variant with no price gives none.
  for (auto& v : load(c, sold.category, sold.subcategory)) {
    if (v.id != lv_id) continue;
    if (!v.price_cost_cents || v.members.empty()) return std::nullopt;
    sold.cost_cents = *v.price_cost_cents;
    sold.label_zh = display_label(v);
    const auto& primary = v.members.front();
    sold.label_en = !trimmed(v.label_en).empty() ? trimmed(v.label_en)
                    : !primary.title.empty()     ? primary.title
                                                 : sold.label_zh;
    // supplier_stock is the enabled members' supplier stock alone; stock adds their local pool.
    for (const auto& m : v.members)
      if (m.enabled) sold.supplier_stock += m.direct_stock;
    sold.stock = v.stock_pool + v.stock_direct;
    return sold;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- list ----

ListPage LogicalVariants::list(const ListQuery& query) {
  // A write, because settle may change membership before loading.
  auto variants = db_.write([&](Connection& c) {
    settle(c, query.category, query.subcategory);
    return load(c, query.category, query.subcategory);
  });
  ListPage page;
  std::map<std::string, std::int64_t> facets;
  std::vector<const LogicalVariant*> shown;
  // Supplier facets count every variant before filtering, so they do not change with the search or
  // supplier chosen.
  for (const auto& v : variants) {
    std::set<std::string> suppliers;
    for (const auto& m : v.members) suppliers.insert(m.supplier_code);
    for (const auto& code : suppliers) ++facets[code];
    if (!has_supplier(v, query.supplier_code) || !matches(v, query.search)) continue;
    const bool pending = v.status == "pending_review";
    const Segment segment = pending                ? Segment::pending
                            : v.members.size() > 1 ? Segment::merged
                                                   : Segment::single;
    // These tallies follow the supplier and search filters but not the chosen segment, so each tab
    // can show its count.
    ++page.all;
    page.merged += segment == Segment::merged;
    page.single += segment == Segment::single;
    page.pending += pending;
    if (query.segment == Segment::all || query.segment == segment) shown.push_back(&v);
  }
  for (const auto& [code, count] : facets) page.supplier_facets.push_back({code, count});
  page.total = static_cast<std::int64_t>(shown.size());
  // page is 1-based: page 2 with page_size 20 starts at index 20.
  const auto first = static_cast<std::size_t>((query.page - 1) * query.page_size);
  for (auto i = first; i < shown.size() && i < first + static_cast<std::size_t>(query.page_size); ++i)
    page.items.push_back(*shown[i]);
  return page;
}

// ------------------------------------------------------------ changes ----

namespace {

// Settles first, then returns every variant here, pending ones included, that has a member from
// the supplier.
std::vector<std::int64_t> variant_ids(Connection& c, std::string_view category, std::string_view subcategory,
                                      const std::optional<std::string>& supplier_code) {
  settle(c, category, subcategory);
  std::vector<std::int64_t> ids;
  for (const auto& v : load(c, category, subcategory))
    if (has_supplier(v, supplier_code)) ids.push_back(v.id);
  return ids;
}

}  // namespace

// Applies one mode to every matching variant, then rebuilds the storefront products in the same
// transaction.
void LogicalVariants::bulk_set_sourcing(std::string_view category, std::string_view subcategory,
                                        std::optional<std::string> mode,
                                        const std::optional<std::string>& supplier_code) {
  db_.write([&](Connection& c) {
    for (auto id : variant_ids(c, category, subcategory, supplier_code))
      c.prepare("UPDATE logical_variants SET sourcing_mode = ?2 WHERE id = ?1")
          .bind(1, id)
          .bind(2, mode)
          .run();
    rebuild_variant_bound_products(c);
  });
}

// Shows or hides every matching variant in the subcategory, pending ones included.
void LogicalVariants::bulk_set_display(std::string_view category, std::string_view subcategory, bool enabled,
                                       const std::optional<std::string>& supplier_code) {
  db_.write([&](Connection& c) {
    for (auto id : variant_ids(c, category, subcategory, supplier_code))
      c.prepare("UPDATE logical_variants SET enabled = ?2 WHERE id = ?1")
          .bind(1, id)
          .bind(2, std::int64_t{enabled})
          .run();
    rebuild_variant_bound_products(c);
  });
}

// Only fields present in the change are written, one UPDATE each; the pricing mode is stored by
// name.
void LogicalVariants::set_display(std::int64_t id, const DisplayChange& change) {
  db_.write([&](Connection& c) {
    require_variant(c, id);
    auto set = [&](const char* sql, auto value) { c.prepare(sql).bind(1, id).bind(2, value).run(); };
    if (change.enabled)
      set("UPDATE logical_variants SET enabled = ?2 WHERE id = ?1", std::int64_t{*change.enabled});
    if (change.sort_order)
      set("UPDATE logical_variants SET sort_order = ?2 WHERE id = ?1", *change.sort_order);
    if (change.label_zh) set("UPDATE logical_variants SET label_zh = ?2 WHERE id = ?1", *change.label_zh);
    if (change.label_en) set("UPDATE logical_variants SET label_en = ?2 WHERE id = ?1", *change.label_en);
    if (change.desc_zh) set("UPDATE logical_variants SET desc_zh = ?2 WHERE id = ?1", *change.desc_zh);
    if (change.desc_en) set("UPDATE logical_variants SET desc_en = ?2 WHERE id = ?1", *change.desc_en);
    if (change.manual_cost_cents)
      set("UPDATE logical_variants SET manual_cost_cents = ?2 WHERE id = ?1", *change.manual_cost_cents);
    if (change.pricing_mode)
      set("UPDATE logical_variants SET pricing_mode = ?2 WHERE id = ?1",
          pricing_mode_name(*change.pricing_mode));
    if (change.sourcing_mode)
      set("UPDATE logical_variants SET sourcing_mode = ?2 WHERE id = ?1", *change.sourcing_mode);
    rebuild_variant_bound_products(c);
  });
}

// Moves the member to position 0, making it the primary whose place settle and sold_variant
// follow.
void LogicalVariants::set_member_primary(std::int64_t external_id) {
  db_.write([&](Connection& c) {
    renumber(c, variant_of_member(c, external_id), external_id);
    rebuild_variant_bound_products(c);
  });
}

// Checking membership first turns an unlisted member into not found instead of a silent no-op.
// apply never moves a locked member.
void LogicalVariants::set_member_locked(std::int64_t external_id, bool locked) {
  db_.write([&](Connection& c) {
    variant_of_member(c, external_id);
    c.prepare("UPDATE logical_variant_members SET locked = ?2 WHERE external_id = ?1")
        .bind(1, external_id)
        .bind(2, std::int64_t{locked})
        .run();
  });
}

// The member row stays with a NULL lv_id, so settle does not give the item a new variant. The
// remaining members close up and the variant is dropped once empty.
void LogicalVariants::remove_member(std::int64_t external_id) {
  db_.write([&](Connection& c) {
    auto lv_id = variant_of_member(c, external_id);
    c.prepare("UPDATE logical_variant_members SET lv_id = NULL, position = 0 WHERE external_id = ?1")
        .bind(1, external_id)
        .run();
    renumber(c, lv_id);
    drop_empty_variants(c);
    rebuild_variant_bound_products(c);
  });
}

// ------------------------------------------------------------ pending ----

std::vector<PendingItem> LogicalVariants::pending(std::string_view category, std::string_view subcategory) {
  // A target is named only if it is among this subcategory's loaded variants.
  return db_.write([&](Connection& c) {
    settle(c, category, subcategory);
    auto variants = load(c, category, subcategory);
    std::vector<PendingItem> list;
    for (const auto& v : variants) {
      if (v.status != "pending_review") continue;
      PendingItem item;
      item.id = v.id;
      item.label_zh = v.label_zh;
      item.label_en = v.label_en;
      item.members = v.members;
      item.confidence = v.confidence.value_or(0);
      if (v.target_lv_id) {
        auto target = std::find_if(variants.begin(), variants.end(),
                                   [&](const LogicalVariant& t) { return t.id == *v.target_lv_id; });
        if (target != variants.end()) {
          item.target_lv_id = target->id;
          item.target_label = display_label(*target);
        }
      }
      list.push_back(std::move(item));
    }
    return list;
  });
}

void LogicalVariants::resolve_pending(std::int64_t lv_id, bool confirm,
                                      std::optional<std::int64_t> target_lv_id) {
  db_.write([&](Connection& c) {
    // The lambda allows early returns while every path still ends in the rebuild below.
    [&] {
      auto stmt = c.prepare("SELECT status, target_lv_id FROM logical_variants WHERE id = ?1");
      stmt.bind(1, lv_id);
      if (!stmt.step()) throw refuse(Reason::not_found, kVariantMissing);
      if (stmt.text(0) != "pending_review") throw refuse(Reason::conflict, kNotPending);
      const auto stored_target = stmt.optional_integer(1);
      // 0: no variant to join. Only a listed variant other than this one can take the members.
      std::int64_t target = target_lv_id.value_or(stored_target.value_or(0));
      if (target != 0) {
        auto check =
            c.prepare("SELECT 1 FROM logical_variants WHERE id = ?1 AND id <> ?2 AND status = 'active'");
        check.bind(1, target).bind(2, lv_id);
        if (!check.step()) target = 0;
      }
      std::vector<std::int64_t> members;
      auto list =
          c.prepare("SELECT external_id FROM logical_variant_members WHERE lv_id = ?1 ORDER BY position");
      list.bind(1, lv_id);
      while (list.step()) members.push_back(list.integer(0));

      // The members are appended to the target; the emptied pending variant is deleted.
      if (confirm && target != 0) {
        for (auto id : members) join_variant(c, id, target);
        drop_empty_variants(c);
        return;
      }
      auto settle_as = [&](bool enabled) {
        c.prepare(
             "UPDATE logical_variants SET status = 'active', target_lv_id = NULL, confidence = NULL, enabled "
             "= "
             "?2 "
             "WHERE id = ?1")
            .bind(1, lv_id)
            .bind(2, std::int64_t{enabled})
            .run();
      };
      // Confirmed with no target: the variant goes active and on sale.
      if (confirm) return settle_as(true);
      if (stored_target) {
        // The proposed merge is refused: the variant stays on its own, as it was.
        c.prepare(
             "UPDATE logical_variants SET status = 'active', target_lv_id = NULL, confidence = NULL WHERE id "
             "= "
             "?1")
            .bind(1, lv_id)
            .run();
        return;
      }
      if (members.size() > 1) {
        // An automatic merge undone: every member on its own again.
        for (std::size_t i = 1; i < members.size(); ++i) join_variant(c, members[i], new_variant(c));
        return settle_as(true);
      }
      // A proposed new variant, refused: kept, but not sold.
      settle_as(false);
    }();
    rebuild_variant_bound_products(c);
  });
}

// --------------------------------------------------------------- move ----

MoveCounts LogicalVariants::counts() {
  // Totals of items, listed members and variants, taken in one read.
  return db_.read([](Connection& c) {
    auto count = [&](const char* sql) {
      auto stmt = c.prepare(sql);
      stmt.step();
      return stmt.integer(0);
    };
    return MoveCounts{count("SELECT COUNT(*) FROM supplier_items"),
                      count("SELECT COUNT(*) FROM logical_variant_members WHERE lv_id IS NOT NULL"),
                      count("SELECT COUNT(*) FROM logical_variants")};
  });
}

// Moves every member item of the variant, strays filed elsewhere included, by rewriting their
// category and subcategory, then checks that nothing was lost or duplicated.
std::int64_t LogicalVariants::move_to_subcategory(std::int64_t lv_id, std::int64_t target_subcategory_id) {
  return db_.write([&](Connection& c) {
    require_variant(c, lv_id);
    auto target = require_subcategory(c, target_subcategory_id);
    auto primary = c.prepare(
        "SELECT COALESCE(i.category, ''), COALESCE(i.subcategory, '') FROM logical_variant_members m "
        "JOIN supplier_items i ON i.id = m.external_id WHERE m.lv_id = ?1 ORDER BY m.position, "
        "m.external_id");
    primary.bind(1, lv_id);
    // A variant row with no members.
    if (!primary.step()) throw refuse(Reason::not_found, kVariantMissing);
    // Only the primary's place decides whether the variant is already there.
    if (primary.text(0) == target.category && primary.text(1) == target.subcategory)
      throw refuse(Reason::invalid, kAlreadyThere);

    auto everything = [&] {
      auto stmt = c.prepare(
          "SELECT (SELECT COUNT(*) FROM supplier_items), "
          "(SELECT COUNT(*) FROM logical_variant_members WHERE lv_id IS NOT NULL)");
      stmt.step();
      return std::pair(stmt.integer(0), stmt.integer(1));
    };
    auto members = [&] {
      auto stmt = c.prepare("SELECT COUNT(*) FROM logical_variant_members WHERE lv_id = ?1");
      stmt.bind(1, lv_id);
      stmt.step();
      return stmt.integer(0);
    };
    const auto before = everything();
    const auto members_before = members();

    c.prepare(
         "UPDATE supplier_items SET category = ?2, subcategory = ?3 WHERE id IN "
         "(SELECT external_id FROM logical_variant_members WHERE lv_id = ?1)")
        .bind(1, lv_id)
        .bind(2, target.category)
        .bind(3, target.subcategory)
        .run();
    // Rows changed by the UPDATE; it must equal the member count.
    const auto moved = static_cast<std::int64_t>(c.changes());

    auto placed = c.prepare(
        "SELECT COUNT(*) FROM logical_variant_members m JOIN supplier_items i ON i.id = m.external_id "
        "WHERE m.lv_id = ?1 AND i.category = ?2 AND i.subcategory = ?3");
    placed.bind(1, lv_id).bind(2, target.category).bind(3, target.subcategory);
    placed.step();
    // For a 3-member variant, moved and placed must both be 3 and the totals unchanged. The
    // refusal is thrown inside the write, so the UPDATE does not stay.
    if (everything() != before || members() != members_before || moved != members_before ||
        placed.integer(0) != members_before)
      throw refuse(Reason::failed, kCountsChanged);
    rebuild_variant_bound_products(c);
    return moved;
  });
}

// ------------------------------------------------------------- intake ----

Intake LogicalVariants::take_in(std::string_view supplier_code,
                                const std::vector<std::int64_t>& supplier_ids) {
  // Any supplier code other than these two gives an empty intake.
  const bool buyaccs = supplier_code == "buyaccs";
  if (!buyaccs && supplier_code != "accsmarket") return {};
  struct Fresh {
    std::int64_t id;
    std::string category, subcategory;
  };
  std::vector<Fresh> fresh;
  Intake intake = db_.write([&](Connection& c) {
    Intake out;
    // BuyAccs gives a price in cents and a pool key; AccsMarket's price is multiplied by 100 and
    // rounded, and has no pool key.
    const char* reading =
        buyaccs
            ? "SELECT title, COALESCE(NULLIF(title_zh, ''), NULLIF(display_label_zh, ''), title), category, "
              "subcategory, price_cents, stock, pool_key FROM buyaccs_items WHERE external_id = ?1"
            : "SELECT title, COALESCE(NULLIF(display_label_zh, ''), title), category, subcategory, "
              "CAST(ROUND(price * 100) AS INTEGER), stock, NULL FROM accsmarket_items WHERE external_id = ?1";
    for (auto supplier_id : supplier_ids) {
      auto read = c.prepare(reading);
      read.bind(1, supplier_id);
      if (!read.step()) continue;
      // BuyAccs ids are shifted by kBuyAccsItemBase; AccsMarket ids are used as they are.
      const std::int64_t id = buyaccs ? kBuyAccsItemBase + supplier_id : supplier_id;
      // Negative cost and stock are stored as 0.
      const std::int64_t cost = std::max<std::int64_t>(read.integer(4), 0);
      const std::int64_t stock = std::max<std::int64_t>(read.integer(5), 0);
      auto known = c.prepare("SELECT supplier_code FROM supplier_items WHERE id = ?1");
      known.bind(1, id);
      if (known.step()) {
        // An id another supplier holds is never taken over.
        if (known.text(0) != supplier_code) continue;
        // A known item only has its price and stock refreshed; its filing and variant stay.
        c.prepare("UPDATE supplier_items SET min_price_cents = ?2, total_stock = ?3 WHERE id = ?1")
            .bind(1, id)
            .bind(2, cost)
            .bind(3, stock)
            .run();
        ++out.updated;
        continue;
      }
      const std::string category = read.text(2), subcategory = read.text(3);
      auto place = c.prepare(
          "SELECT 1 FROM platform_subcategories s JOIN platform_categories pc ON pc.id = s.category_id "
          "WHERE pc.code = ?1 AND s.code = ?2");
      place.bind(1, category).bind(2, subcategory);
      // An item whose category and subcategory are not in the platform tables is skipped.
      if (!place.step()) continue;
      // title gets the Chinese label and title_en the supplier's original title.
      c.prepare(
           "INSERT INTO supplier_items (id, title, title_en, category, subcategory, pay_type, "
           "min_price_cents, "
           "total_stock, supplier_code, pool_key) VALUES (?1, ?2, ?3, ?4, ?5, 'USDT', ?6, ?7, ?8, ?9)")
          .bind(1, id)
          .bind(2, read.text(1))
          .bind(3, read.text(0))
          .bind(4, category)
          .bind(5, subcategory)
          .bind(6, cost)
          .bind(7, stock)
          .bind(8, supplier_code)
          .bind(9, read.optional_text(6))
          .run();
      // Listed as a variant awaiting review, so that nothing new is sold
      // before staff have seen it.
      join_variant(c, id, new_variant(c, "pending_review"));
      fresh.push_back({id, category, subcategory});
      ++out.added;
    }
    // New items are pending and not sold, so only price and stock changes need a rebuild.
    if (out.updated > 0) rebuild_variant_bound_products(c);
    return out;
  });
  if (fresh.empty()) return intake;

  // Attributes decide which variant a new item would join; without them
  // (the model failing) it is proposed to stand alone.
  std::set<std::pair<std::string, std::string>> places;
  // Each distinct place is extracted once, whatever the number of new items in it.
  for (const auto& item : fresh) places.insert({item.category, item.subcategory});
  for (const auto& [category, subcategory] : places) {
    try {
      // At most 25 batches of 40, 1000 items per place; a batch that read nothing or left nothing
      // waiting ends the loop.
      for (int batch = 0; batch < 25; ++batch) {
        auto done = extract_attributes(category, subcategory, 40);
        if (done.processed == 0 || done.remaining == 0) break;
      }
    } catch (const std::exception&) {
      // Left for staff's own extraction in the merge panel.
    }
  }
  db_.write([&](Connection& c) {
    for (const auto& item : fresh) {
      // A "#" key marks an item the model could not read; it is proposed nowhere.
      auto key = c.prepare("SELECT grouping_key, confidence FROM supplier_item_attrs WHERE external_id = ?1");
      key.bind(1, item.id);
      if (!key.step() || key.text(0).starts_with("#")) continue;
      // The new item's own variant is pending, so only active variants here holding an item with
      // the same key qualify; the one whose member has the lowest position, then lowest id, wins.
      auto target = c.prepare(
          "SELECT v.id FROM logical_variants v JOIN logical_variant_members m ON m.lv_id = v.id "
          "JOIN supplier_items i ON i.id = m.external_id JOIN supplier_item_attrs a ON a.external_id = i.id "
          "WHERE v.status = 'active' AND i.category = ?1 AND i.subcategory = ?2 AND a.grouping_key = ?3 "
          "ORDER BY m.position, v.id LIMIT 1");
      target.bind(1, item.category).bind(2, item.subcategory).bind(3, key.text(0));
      if (!target.step()) continue;
      // The target goes only on a variant still pending, so one staff resolved meanwhile is left
      // alone.
      c.prepare(
           "UPDATE logical_variants SET target_lv_id = ?2, confidence = ?3 WHERE status = 'pending_review' "
           "AND id = (SELECT lv_id FROM logical_variant_members WHERE external_id = ?1)")
          .bind(1, item.id)
          .bind(2, target.integer(0))
          .bind(3, key.real(1))
          .run();
      ++intake.proposed;
    }
  });
  return intake;
}

// ------------------------------------------------------------ AI help ----

ExtractBatch LogicalVariants::extract_attributes(std::string_view category, std::string_view subcategory,
                                                 std::int64_t limit) {
  // Counts this place's items that still have no attributes row.
  const char* kWaiting =
      "SELECT COUNT(*) FROM supplier_items i WHERE category = ?1 AND subcategory = ?2 AND NOT EXISTS "
      "(SELECT 1 FROM supplier_item_attrs a WHERE a.external_id = i.id)";
  auto batch = db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT id, COALESCE(NULLIF(title_en, ''), title), title FROM supplier_items i "
        "WHERE category = ?1 AND subcategory = ?2 AND NOT EXISTS "
        "(SELECT 1 FROM supplier_item_attrs a WHERE a.external_id = i.id) ORDER BY id LIMIT ?3");
    stmt.bind(1, category).bind(2, subcategory).bind(3, limit);
    std::vector<AskedItem> items;
    while (stmt.step()) items.push_back(asked(stmt.integer(0), stmt.text(1), stmt.text(2)));
    return items;
  });
  ExtractBatch result;
  // Nothing waiting means no model call; the result is all zeros.
  if (batch.empty()) return result;

  // The model is asked outside any transaction; only its answer is written.
  auto parsed = json_in(ask(ai_, "lv_extract_attrs", kExtractAttrsPrompt, batch));
  std::map<std::int64_t, const nlohmann::json*> answers;
  // When the answer repeats an id, emplace keeps the first entry.
  if (parsed.is_object() && parsed.contains("items") && parsed["items"].is_array())
    for (const auto& entry : parsed["items"])
      if (entry.is_object())
        if (auto id = id_member(entry)) answers.emplace(*id, &entry);

  return db_.write([&](Connection& c) {
    ExtractBatch out;
    out.processed = static_cast<std::int64_t>(batch.size());
    for (const auto& item : batch) {
      nlohmann::json attrs = nlohmann::json::object();
      std::string key;
      double confidence = 0;
      auto found = answers.find(item.id);
      if (found != answers.end()) {
        // The key joins the five lowercased attributes: "Facebook", "Aged", "2019", "US", "" give
        // "facebook|aged|2019|us|".
        for (const char* name : {"platform", "kind", "years", "region", "extra"}) {
          attrs[name] = lower(text_member(*found->second, name));
          key += (key.empty() ? "" : "|") + attrs[name].get<std::string>();
        }
        confidence = confidence_member(*found->second);
        // Without a platform the key is not used, though the attributes are still stored.
        if (attrs["platform"].get<std::string>().empty()) key.clear();
      }
      // An item the model could not read is kept apart (it groups with
      // nothing) so that the next batch moves on.
      if (key.empty()) {
        key = "#" + std::to_string(item.id);
        confidence = 0;
      } else {
        ++out.ok;
      }
      // Every asked item gets a row, so processed counts the whole batch while ok counts only
      // readable ones.
      c.prepare(
           "INSERT OR REPLACE INTO supplier_item_attrs (external_id, attrs, grouping_key, confidence, "
           "extracted_at) VALUES (?1, ?2, ?3, ?4, ?5)")
          .bind(1, item.id)
          .bind(2, attrs.dump())
          .bind(3, key)
          .bind(4, confidence)
          .bind(5, now_ms())
          .run();
    }
    auto waiting = c.prepare(kWaiting);
    waiting.bind(1, category).bind(2, subcategory);
    waiting.step();
    // Recounted after writing, so it reflects this batch.
    out.remaining = waiting.integer(0);
    return out;
  });
}

// Proposes merges among active variants only: groups members by stored grouping key (attrs mode)
// or by a model-condensed name (name mode).
std::vector<MergeGroup> LogicalVariants::suggest(std::string_view category, std::string_view subcategory,
                                                 SuggestMode mode) {
  auto variants = db_.write([&](Connection& c) {
    settle(c, category, subcategory);
    return load(c, category, subcategory);
  });
  struct Candidate {
    const Member* member;
    std::int64_t lv_id;
  };
  // Pending variants wait for staff; they are not merged again meanwhile.
  std::vector<Candidate> candidates;
  for (const auto& v : variants)
    if (v.status == "active")
      for (const auto& m : v.members) candidates.push_back({&m, v.id});
  if (candidates.empty()) return {};

  struct Keyed {
    std::string key, label;
    double confidence = 0;
  };
  std::map<std::int64_t, Keyed> keyed;
  if (mode == SuggestMode::attrs) {
    db_.read([&](Connection& c) {
      for (const auto& candidate : candidates) {
        auto stmt =
            c.prepare("SELECT grouping_key, confidence FROM supplier_item_attrs WHERE external_id = ?1");
        stmt.bind(1, candidate.member->external_id);
        // Stored keys starting with "#" are skipped; the label is the member's title.
        if (stmt.step() && !stmt.text(0).starts_with("#"))
          keyed[candidate.member->external_id] = {stmt.text(0), candidate.member->title, stmt.real(1)};
      }
    });
  } else {
    std::vector<AskedItem> items;
    for (const auto& candidate : candidates)
      items.push_back(
          asked(candidate.member->external_id, candidate.member->title, candidate.member->title_zh));
    // All candidates go to the model in one request.
    auto parsed = json_in(ask(ai_, "lv_condense_names", kCondenseNamesPrompt, items));
    if (parsed.is_object() && parsed.contains("names") && parsed["names"].is_array())
      for (const auto& entry : parsed["names"]) {
        if (!entry.is_object()) continue;
        auto id = id_member(entry);
        std::string name = text_member(entry, "name");
        if (id && !name.empty()) keyed[*id] = {lower(name), name, confidence_member(entry)};
      }
  }

  std::map<std::string, MergeGroup> groups;
  std::map<std::string, std::set<std::int64_t>> variants_of;
  std::vector<std::string> order;
  for (const auto& candidate : candidates) {
    auto found = keyed.find(candidate.member->external_id);
    if (found == keyed.end()) continue;
    auto [it, added] = groups.try_emplace(found->second.key);
    if (added) {
      order.push_back(found->second.key);
      it->second.grouping_key = found->second.key;
      it->second.label = found->second.label;
      it->second.confidence = found->second.confidence;
    }
    // A group's confidence is the lowest of its members'.
    it->second.confidence = std::min(it->second.confidence, found->second.confidence);
    it->second.members.push_back(*candidate.member);
    variants_of[found->second.key].insert(candidate.lv_id);
  }
  std::vector<MergeGroup> list;
  for (const auto& key : order)
    if (variants_of[key].size() > 1) list.push_back(std::move(groups[key]));
  return list;
}

// Returns how many groups end in a variant with more than one member.
std::int64_t LogicalVariants::apply(std::string_view category, std::string_view subcategory,
                                    const std::vector<ApplyGroup>& groups) {
  return db_.write([&](Connection& c) {
    settle(c, category, subcategory);
    std::int64_t formed = 0;
    for (const auto& group : groups) {
      struct Item {
        std::int64_t id;
        std::optional<std::int64_t> lv_id;
        bool locked;
      };
      std::vector<Item> items;
      // Duplicate ids in a group are merged by the set.
      for (auto id : std::set<std::int64_t>(group.external_ids.begin(), group.external_ids.end())) {
        auto member_stmt = c.prepare(
            "SELECT m.lv_id, COALESCE(m.locked, 0), COALESCE(v.status, '') FROM supplier_items i "
            "LEFT JOIN logical_variant_members m ON m.external_id = i.id "
            "LEFT JOIN logical_variants v ON v.id = m.lv_id "
            "WHERE i.id = ?1 AND i.category = ?2 AND i.subcategory = ?3");
        member_stmt.bind(1, id).bind(2, category).bind(3, subcategory);
        // Items elsewhere or awaiting review are left out.
        if (!member_stmt.step() || member_stmt.text(2) == "pending_review") continue;
        // Items here with no listed variant are kept with no lv_id and can still be gathered.
        items.push_back({id, member_stmt.optional_integer(0), member_stmt.integer(1) != 0});
      }
      // A group needs at least two usable items.
      if (items.size() < 2) continue;
      // The variant that stays: one holding a locked member (it cannot
      // move), else the one with the most of the group, else the oldest.
      std::map<std::int64_t, int> weight;
      for (const auto& item : items)
        if (item.lv_id) weight[*item.lv_id] += item.locked ? 1000 : 1;
      std::optional<std::int64_t> target;
      for (const auto& [id, w] : weight)
        if (!target || w > weight[*target]) target = id;
      // When no item had a variant, a new active one is made.
      if (!target) target = new_variant(c);
      for (const auto& item : items)
        if (item.lv_id != target && !item.locked) join_variant(c, item.id, *target);
      c.prepare("UPDATE logical_variants SET status = 'active', target_lv_id = NULL WHERE id = ?1")
          .bind(1, *target)
          .run();
      renumber(c, *target);
      auto size = c.prepare("SELECT COUNT(*) FROM logical_variant_members WHERE lv_id = ?1");
      size.bind(1, *target);
      size.step();
      formed += size.integer(0) > 1;
    }
    // Variants emptied by the joins go only after every group is applied.
    drop_empty_variants(c);
    rebuild_variant_bound_products(c);
    return formed;
  });
}

}  // namespace morvik::catalogue
