/*
 * Maintains the product category tree of categories, subcategories and supplier links, and the
 * rules that keep its codes and orderings valid. Input that needs no database, such as codes,
 * plans and content overrides, is checked before a write begins. The checks against stored rows
 * run inside one db_.write callback together with the changes. Supplier items and products point
 * at the tree through category and subcategory code text, so renames and moves must carry those
 * rows along. The move operations count the tree before and after and refuse when the counts
 * disagree. Failures are thrown as Refusals with Chinese wording.
 */
#include "catalogue/category_tree.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "shop/refusal.hpp"
#include "shop/wording.hpp"
#include "util/utf8.hpp"

namespace morvik::catalogue {

using shop::Reason;
using shop::Refusal;
using store::CategoryStore;
using store::Connection;

namespace {

// The console speaks Chinese; the English is there for when it asks.
constexpr shop::Wording kCategoryMissing{"分类不存在或已被删除", "That category no longer exists"};
constexpr shop::Wording kSubcategoryMissing{"子分类不存在或已被删除", "That subcategory no longer exists"};
constexpr shop::Wording kSupplierMissing{"供应商不存在", "No such supplier"};
constexpr shop::Wording kLinkMissing{"供应商关联不存在或已解除", "That supplier link no longer exists"};
constexpr shop::Wording kItemMissing{"款式不存在或已被删除", "That item no longer exists"};
constexpr shop::Wording kCodeTaken{"标识「{code}」已被占用", "The code \"{code}\" is already taken"};
constexpr shop::Wording kBadCategoryCode{"分类标识只能包含字母、数字、- 和 _(最多 64 个字符)",
                                         "A category code holds letters, digits, - and _ only (64 at most)"};
constexpr shop::Wording kBadSubcategoryCode{
    "子分类标识不能为空,且不能包含「:」或控制字符(最多 64 个字符)",
    "A subcategory code must not be blank or hold \":\" (64 at most)"};
constexpr shop::Wording kOntoItself{"不能移到它自己所在的位置", "It is already there"};
constexpr shop::Wording kBadOrder{"排序列表含有重复或不属于此处的 id",
                                  "The order lists an id twice or one "
                                  "that does not belong here"};
constexpr shop::Wording kBadBuyaccs{
    "buyaccs 须填「大类:子分类」(如 19:1)或纯「大类」(如 70),可点 🌳 从分类树选择",
    "BuyAccs takes \"category:subcategory\" (19:1) or a category alone (70)"};
constexpr shop::Wording kBadOverrides{"图文覆盖格式不正确:{why}", "The content override is malformed: {why}"};
constexpr shop::Wording kBadPlan{"分档方案无效:{why}", "The structure plan is unusable: {why}"};
constexpr shop::Wording kTreeChanged{"迁移前后数量不一致,已撤销",
                                     "The move would lose or duplicate "
                                     "items; nothing was changed"};

// Renders the wording in Chinese, filling placeholders such as {code} from args, and wraps it with
// the reason for the caller to throw.
Refusal refuse(Reason reason, const shop::Wording& wording, shop::Wording::Args args = {}) {
  return Refusal(reason, wording.in(shop::Locale::zh, args));
}

// Returns a copy of the stored category or throws not_found, so callers can use the result without
// an emptiness check.
store::TreeCategory require_category(Connection& c, std::int64_t id) {
  auto found = CategoryStore::category(c, id);
  if (!found) throw refuse(Reason::not_found, kCategoryMissing);
  return *found;
}

store::TreeSubcategory require_subcategory(Connection& c, std::int64_t id) {
  auto found = CategoryStore::subcategory(c, id);
  if (!found) throw refuse(Reason::not_found, kSubcategoryMissing);
  return *found;
}

// `base`, else `base-2`, `base-3` ... whichever no subcategory of the
// category uses yet.
std::string free_subcategory_code(Connection& c, std::int64_t category_id, const std::string& base) {
  // Every probe is a database lookup: if "x" and "x-2" are taken, the loop tries "x-3" and returns
  // it.
  std::string code = base;
  for (int n = 2; CategoryStore::subcategory_id_by_code(c, category_id, code); ++n)
    code = base + "-" + std::to_string(n);
  return code;
}

// Reorders the listed rows 1..n; the rest keep their relative order behind.
void apply_order(const std::vector<std::int64_t>& existing, const std::vector<std::int64_t>& ids,
                 const std::function<void(std::int64_t, std::int64_t)>& set_order) {
  // Every id is validated before any write, so a bad list changes nothing. Example: existing [4,
  // 7, 9] with ids [9, 4] sets 9→1, 4→2, 7→3. An empty ids list renumbers all rows 1..n in their
  // existing order.
  std::set<std::int64_t> known(existing.begin(), existing.end()), seen;
  for (auto id : ids)
    if (!known.count(id) || !seen.insert(id).second) throw refuse(Reason::invalid, kBadOrder);
  std::int64_t position = 0;
  for (auto id : ids) set_order(id, ++position);
  for (auto id : existing)
    if (!seen.count(id)) set_order(id, ++position);
}

// Only products and supplier items are compared, because they must survive every move. Categories,
// subcategories and links legitimately change count in some moves and are checked by the callers.
void check_unchanged(const store::TreeCounts& before, const store::TreeCounts& after) {
  if (before.products != after.products || before.supplier_items != after.supplier_items)
    throw refuse(Reason::failed, kTreeChanged);
}

}  // namespace

// ---------------------------------------------------------------- rules ----

bool is_category_code(std::string_view code) {
  // Only ASCII passes the character test, so the byte size checked above equals the character
  // count.
  if (code.empty() || code.size() > kMaxCodeLength) return false;
  return std::all_of(code.begin(), code.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '_';
  });
}

bool is_subcategory_code(std::string_view code) {
  // Length is counted in code points, so multibyte UTF-8 (bytes ≥ 0x80 pass) may fill the same 64
  // characters. The colon is refused because order_rules joins codes as "category:subcategory".
  // Control bytes below 0x20, DEL and leading or trailing spaces are also refused.
  if (code.empty() || util::count_code_points(code) > kMaxCodeLength) return false;
  if (code.front() == ' ' || code.back() == ' ') return false;
  return std::none_of(code.begin(), code.end(), [](char ch) {
    return ch == ':' || (static_cast<unsigned char>(ch) < 0x20) || ch == 0x7f;
  });
}

// Each part is 1–9 digits, at most 999,999,999, which fits a 32-bit signed integer. Only the first
// colon splits, so "1:2:3" fails because "2:3" is not all digits. ":1" and "19:" fail on an empty
// part.
bool is_buyaccs_reference(std::string_view reference) {
  auto digits = [](std::string_view part) {
    return !part.empty() && part.size() <= 9 &&
           std::all_of(part.begin(), part.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  };
  auto colon = reference.find(':');
  if (colon == std::string_view::npos) return digits(reference);
  return digits(reference.substr(0, colon)) && digits(reference.substr(colon + 1));
}

// Returns the overrides as normalised JSON text. Only zh, en, ja and ko are kept, other keys are
// dropped, and null counts as absent. zh and en are always present, possibly empty. Example:
// {"s1": {"en": "Hi", "fr": "x"}} becomes {"s1": {"en": "Hi", "zh": ""}}.
std::string checked_overrides(const nlohmann::json& overrides) {
  auto bad = [](const char* why) { return refuse(Reason::invalid, kBadOverrides, {{"why", why}}); };
  if (!overrides.is_object()) throw bad("not a map");
  if (overrides.size() > kMaxSegments) throw bad("too many segments");
  nlohmann::json clean = nlohmann::json::object();
  for (const auto& [id, entry] : overrides.items()) {
    if (id.empty() || id.size() > 128) throw bad("segment id");
    if (!entry.is_object()) throw bad("segment entry");
    nlohmann::json out = nlohmann::json::object();
    for (const char* locale : {"zh", "en", "ja", "ko"}) {
      auto member = entry.find(locale);
      if (member == entry.end() || member->is_null()) continue;
      if (!member->is_string()) throw bad("segment text");
      const auto& text = member->get_ref<const std::string&>();
      if (util::count_code_points(text) > kMaxSegmentText) throw bad("segment text");
      out[locale] = text;
    }
    if (!out.contains("zh")) out["zh"] = "";
    if (!out.contains("en")) out["en"] = "";
    clean[id] = std::move(out);
  }
  return clean.dump();
}

// --------------------------------------------------------------- reading ----

std::vector<store::TreeCategory> CategoryTree::tree() const {
  return db_.read([](Connection& c) { return CategoryStore::tree(c); });
}

std::vector<store::SupplierRecord> CategoryTree::suppliers() const {
  return db_.read([](Connection& c) { return CategoryStore::suppliers(c); });
}

// Items belong to a subcategory by matching both codes as text, not by id. Each item's English
// title is shown when non-empty, falling back to title and then to "".
std::vector<SubcategoryItem> CategoryTree::subcategory_items(std::int64_t subcategory_id) const {
  return db_.read([&](Connection& c) {
    auto sub = require_subcategory(c, subcategory_id);
    auto category = require_category(c, sub.category_id);
    auto stmt = c.prepare(
        "SELECT id, COALESCE(NULLIF(title_en, ''), title, '') FROM supplier_items "
        "WHERE category = ?1 AND subcategory = ?2 ORDER BY id");
    stmt.bind(1, category.code).bind(2, sub.code);
    std::vector<SubcategoryItem> items;
    while (stmt.step()) items.push_back({stmt.integer(0), stmt.text(1)});
    return items;
  });
}

nlohmann::json CategoryTree::base_segments(std::string_view category_code) const {
  auto text = db_.read([&](Connection& c) { return CategoryStore::base_segments(c, category_code); });
  nlohmann::json segments = nlohmann::json::array();
  if (!text) return segments;
  // With exceptions disabled, unparsable text yields a discarded value that fails the array test
  // below, so corrupt stored data gives an empty list instead of an error.
  auto list = nlohmann::json::parse(*text, nullptr, false);
  if (!list.is_array()) return segments;
  for (const auto& segment : list) {
    // Segments without a string id are skipped, and a missing zh or en becomes "".
    if (!segment.is_object() || !segment.contains("id") || !segment["id"].is_string()) continue;
    segments.push_back(
        {{"id", segment["id"]}, {"zh", segment.value("zh", "")}, {"en", segment.value("en", "")}});
  }
  return segments;
}

// ------------------------------------------------------------ categories ----

std::int64_t CategoryTree::upsert_category(const CategoryFields& f) {
  // The code format is checked before opening a write, and uniqueness is checked inside it.
  if (!is_category_code(f.code)) throw refuse(Reason::invalid, kBadCategoryCode);
  return db_.write([&](Connection& c) {
    auto holder = CategoryStore::category_id_by_code(c, f.code);
    // holder and f.id are optionals: on insert f.id is empty, so any holder conflicts, while on
    // update only a different category holding the code does.
    if (holder && holder != f.id) throw refuse(Reason::conflict, kCodeTaken, {{"code", f.code}});
    store::TreeCategory record;
    record.code = f.code;
    record.label = f.label;
    record.icon = f.icon;
    record.sort_order = f.sort_order;
    record.enabled = f.enabled;
    if (!f.id) return CategoryStore::insert_category(c, record);
    auto stored = require_category(c, *f.id);
    record.id = stored.id;
    // ja and ko left unset in the request keep their stored text instead of being cleared.
    if (!f.label.ja) record.label.ja = stored.label.ja;
    if (!f.label.ko) record.label.ko = stored.label.ko;
    // The old code goes along with the new record, since rows elsewhere refer to the category by
    // code.
    CategoryStore::update_category(c, record, stored.code);
    return stored.id;
  });
}

void CategoryTree::remove_category(std::int64_t id) {
  db_.write([&](Connection& c) {
    require_category(c, id);
    CategoryStore::delete_category(c, id);
  });
}

void CategoryTree::reorder_categories(const std::vector<std::int64_t>& ids) {
  db_.write([&](Connection& c) {
    std::vector<std::int64_t> existing;
    // The current order comes from the tree, so categories missing from ids follow in that order.
    for (const auto& category : CategoryStore::tree(c)) existing.push_back(category.id);
    apply_order(existing, ids, [&](std::int64_t id, std::int64_t order) {
      CategoryStore::set_category_order(c, id, order);
    });
  });
}

void CategoryTree::set_category_content(std::int64_t id, const nlohmann::json& overrides) {
  auto text = checked_overrides(overrides);
  db_.write([&](Connection& c) {
    require_category(c, id);
    CategoryStore::set_category_content(c, id, text);
  });
}

// --------------------------------------------------------- subcategories ----

std::int64_t CategoryTree::upsert_subcategory(const SubcategoryFields& f) {
  // Subcategory codes need only be unique within their category.
  if (!is_subcategory_code(f.code)) throw refuse(Reason::invalid, kBadSubcategoryCode);
  return db_.write([&](Connection& c) {
    auto category = require_category(c, f.category_id);
    auto holder = CategoryStore::subcategory_id_by_code(c, category.id, f.code);
    if (holder && holder != f.id) throw refuse(Reason::conflict, kCodeTaken, {{"code", f.code}});
    store::TreeSubcategory record;
    record.category_id = category.id;
    record.code = f.code;
    record.label = f.label;
    record.icon = f.icon;
    record.sort_order = f.sort_order;
    record.enabled = f.enabled;
    record.auto_restock = f.auto_restock;
    record.restock_threshold = f.restock_threshold;
    record.restock_qty = f.restock_qty;
    record.sourcing_mode = f.sourcing_mode;
    if (!f.id) return CategoryStore::insert_subcategory(c, record);
    auto stored = require_subcategory(c, *f.id);
    // Moving between categories is a move of its own, with its renaming rule.
    if (stored.category_id != category.id) throw refuse(Reason::not_found, kSubcategoryMissing);
    record.id = stored.id;
    if (!f.label.ja) record.label.ja = stored.label.ja;
    if (!f.label.ko) record.label.ko = stored.label.ko;
    CategoryStore::update_subcategory(c, record, category.code, stored.code);
    return stored.id;
  });
}

void CategoryTree::remove_subcategory(std::int64_t id) {
  db_.write([&](Connection& c) {
    require_subcategory(c, id);
    CategoryStore::delete_subcategory(c, id);
  });
}

void CategoryTree::reorder_subcategories(std::int64_t category_id, const std::vector<std::int64_t>& ids) {
  db_.write([&](Connection& c) {
    auto category = require_category(c, category_id);
    std::vector<std::int64_t> existing;
    for (const auto& sub : category.subcategories) existing.push_back(sub.id);
    apply_order(existing, ids, [&](std::int64_t id, std::int64_t order) {
      CategoryStore::set_subcategory_order(c, id, order);
    });
  });
}

void CategoryTree::set_subcategory_content(std::int64_t id, const nlohmann::json& overrides) {
  auto text = checked_overrides(overrides);
  db_.write([&](Connection& c) {
    require_subcategory(c, id);
    CategoryStore::set_subcategory_content(c, id, text);
  });
}

void CategoryTree::set_supplier_link(std::int64_t subcategory_id, std::int64_t supplier_id,
                                     std::optional<std::string> external_cat_id, bool enabled) {
  // An empty external id is treated the same as none.
  if (external_cat_id && external_cat_id->empty()) external_cat_id.reset();
  db_.write([&](Connection& c) {
    require_subcategory(c, subcategory_id);
    auto suppliers = CategoryStore::suppliers(c);
    auto supplier = std::find_if(suppliers.begin(), suppliers.end(),
                                 [&](const store::SupplierRecord& s) { return s.id == supplier_id; });
    if (supplier == suppliers.end()) throw refuse(Reason::not_found, kSupplierMissing);
    // Only the buyaccs supplier has its external id format checked; other suppliers take any text.
    if (supplier->code == "buyaccs" && external_cat_id && !is_buyaccs_reference(*external_cat_id))
      throw refuse(Reason::invalid, kBadBuyaccs);
    CategoryStore::put_link(c, {0, subcategory_id, supplier_id, external_cat_id, enabled});
  });
}

void CategoryTree::remove_supplier_link(std::int64_t id) {
  db_.write([&](Connection& c) {
    if (!CategoryStore::link(c, id)) throw refuse(Reason::not_found, kLinkMissing);
    CategoryStore::delete_link(c, id);
  });
}

// ----------------------------------------------------------------- moves ----

MergeResult CategoryTree::merge_category_into(std::int64_t source_id, std::int64_t target_id,
                                              MergeMode mode) {
  // Merging a category into itself is refused before any database work.
  if (source_id == target_id) throw refuse(Reason::invalid, kOntoItself);
  return db_.write([&](Connection& c) {
    auto source = require_category(c, source_id);
    auto target = require_category(c, target_id);
    const auto before = CategoryStore::counts(c);
    MergeResult result;
    // The count is taken from the source before any change and feeds the subcategory check at the
    // end.
    result.moved_subs = static_cast<std::int64_t>(source.subcategories.size());

    // A supplier category feeds one place: a link whose supplier and
    // supplier-side category the target already maps is dropped, and reported.
    std::set<std::pair<std::int64_t, std::string>> mapped;
    for (const auto& sub : target.subcategories)
      for (const auto& link : sub.links)
        if (link.external_cat_id) mapped.insert({link.supplier_id, *link.external_cat_id});
    auto conflicts = [&](const store::SupplierLink& link) {
      return link.external_cat_id && mapped.count({link.supplier_id, *link.external_cat_id});
    };

    // Collapse folds every source subcategory into one new subcategory of the target. It is named
    // after the source category's code, made unique, and placed after the target's existing
    // subcategories. It takes the source category's label, icon and content.
    if (mode == MergeMode::collapse) {
      store::TreeSubcategory folded;
      folded.category_id = target.id;
      folded.code = free_subcategory_code(c, target.id, source.code);
      folded.label = source.label;
      folded.icon = source.icon.empty() ? std::nullopt : std::optional(source.icon);
      folded.sort_order = CategoryStore::max_subcategory_order(c, target.id) + 1;
      folded.enabled = source.enabled;
      folded.content_override = source.content_override;
      folded.id = CategoryStore::insert_subcategory(c, folded);
      // One link per supplier survives: the first in the source's order.
      std::set<std::int64_t> kept;
      for (const auto& sub : source.subcategories)
        for (const auto& link : sub.links) {
          // A link is dropped when the target already maps its supplier and external id, or when
          // an earlier source link of the same supplier was kept.
          if (conflicts(link) || !kept.insert(link.supplier_id).second) {
            result.dropped_links.push_back(link);
            CategoryStore::delete_link(c, link.id);
          } else {
            CategoryStore::move_link(c, link.id, folded.id);
          }
        }
      for (const auto& sub : source.subcategories) CategoryStore::delete_subcategory(c, sub.id);
      // Every item of the source category, whatever its subcategory, lands in the folded
      // subcategory; changes() is the number of rows updated.
      auto items = c.prepare("UPDATE supplier_items SET category = ?2, subcategory = ?3 WHERE category = ?1");
      items.bind(1, source.code).bind(2, target.code).bind(3, folded.code).run();
      result.moved_products += c.changes();
    } else {
      // Without collapse each subcategory keeps its links, except conflicting ones, and moves
      // under the code "<source>-<old>", made unique. Its sort order is offset by the target's
      // current maximum, which is re-read on each pass and so includes subcategories moved in
      // earlier passes.
      for (auto sub : source.subcategories) {
        std::string old_code = sub.code;
        for (const auto& link : sub.links)
          if (conflicts(link)) {
            result.dropped_links.push_back(link);
            CategoryStore::delete_link(c, link.id);
          }
        // Items are counted before update_subcategory, while they still carry the old codes.
        result.moved_products += CategoryStore::items_in(c, source.code, old_code);
        sub.category_id = target.id;
        sub.code = free_subcategory_code(c, target.id, source.code + "-" + old_code);
        sub.sort_order += CategoryStore::max_subcategory_order(c, target.id);
        CategoryStore::update_subcategory(c, sub, source.code, old_code);
      }
      // Items whose subcategory the tree does not know keep it.
      auto strays = c.prepare("UPDATE supplier_items SET category = ?2 WHERE category = ?1");
      strays.bind(1, source.code).bind(2, target.code).run();
      result.moved_products += c.changes();
    }
    // Products follow by category code, separately from supplier items.
    result.moved_products += CategoryStore::move_products(c, source.code, target.code);
    CategoryStore::delete_category(c, source.id);

    const auto after = CategoryStore::counts(c);
    check_unchanged(before, after);
    // Collapse removes the source's subcategories and adds one: 10 before with 3 in the source
    // expects 8. Otherwise every subcategory moves and the count stays 10.
    const std::int64_t subs_after =
        mode == MergeMode::collapse ? before.subcategories - result.moved_subs + 1 : before.subcategories;
    if (after.categories != before.categories - 1 || after.subcategories != subs_after ||
        after.links != before.links - static_cast<std::int64_t>(result.dropped_links.size()))
      throw refuse(Reason::failed, kTreeChanged);
    return result;
  });
}

PromoteResult CategoryTree::promote_subcategory(std::int64_t subcategory_id, const std::string& code,
                                                const std::string& label_zh, const std::string& label_en,
                                                const std::vector<PlanGroup>& plan) {
  if (!is_category_code(code)) throw refuse(Reason::invalid, kBadCategoryCode);
  // An empty plan is a plain promotion; a single group is refused because it would split nothing.
  if (plan.size() == 1) throw refuse(Reason::invalid, kBadPlan, {{"why", "fewer than two groups"}});
  {
    // Group codes and item ids are checked for duplicates before any write, so a bad plan changes
    // nothing.
    std::set<std::string> codes;
    std::set<std::int64_t> items;
    for (const auto& group : plan) {
      if (!is_subcategory_code(group.code) || !codes.insert(group.code).second)
        throw refuse(Reason::invalid, kBadPlan, {{"why", "group code " + group.code}});
      for (auto id : group.external_ids)
        if (!items.insert(id).second)
          throw refuse(Reason::invalid, kBadPlan,
                       {{"why", "item #" + std::to_string(id) + " in two groups"}});
    }
  }
  return db_.write([&](Connection& c) {
    auto sub = require_subcategory(c, subcategory_id);
    auto parent = require_category(c, sub.category_id);
    if (CategoryStore::category_id_by_code(c, code))
      throw refuse(Reason::conflict, kCodeTaken, {{"code", code}});
    const auto before = CategoryStore::counts(c);

    store::TreeCategory created;
    created.code = code;
    // An empty label argument falls back to the subcategory's own label, and ja and ko are always
    // taken from it.
    created.label = {label_zh.empty() ? sub.label.zh : std::optional(label_zh),
                     label_en.empty() ? sub.label.en : std::optional(label_en), sub.label.ja, sub.label.ko};
    // The icon falls back to the parent category's icon when the subcategory has none.
    created.icon = sub.icon.value_or(parent.icon);
    created.sort_order = CategoryStore::max_category_order(c) + 1;
    created.enabled = sub.enabled;
    created.id = CategoryStore::insert_category(c, created);

    // The subcategory itself moves (its links follow); with a plan it
    // becomes the first group and the others are split off it.
    PromoteResult result{CategoryStore::items_in(c, parent.code, sub.code), created.id};
    const std::string old_code = sub.code;
    sub.category_id = created.id;
    sub.sort_order = 1;
    // plan[0]'s item list is never read: its items are already in the subcategory, which becomes
    // the first group. Group labels default to the group code.
    if (!plan.empty()) {
      sub.code = plan[0].code;
      sub.label.zh = plan[0].label_zh.empty() ? plan[0].code : plan[0].label_zh;
      sub.label.en = plan[0].label_en.empty() ? plan[0].code : plan[0].label_en;
    }
    CategoryStore::update_subcategory(c, sub, parent.code, old_code);
    for (std::size_t i = 1; i < plan.size(); ++i) {
      store::TreeSubcategory split = sub;
      split.code = plan[i].code;
      split.label = {plan[i].label_zh.empty() ? plan[i].code : plan[i].label_zh,
                     plan[i].label_en.empty() ? plan[i].code : plan[i].label_en, std::nullopt, std::nullopt};
      // Groups take sort orders 2, 3, ... after the first group, which is set to 1 above.
      split.sort_order = static_cast<std::int64_t>(i) + 1;
      split.content_override = sub.content_override;
      CategoryStore::insert_subcategory(c, split);
      // Items named in a group that are not in the subcategory stay where they are.
      for (auto id : plan[i].external_ids) CategoryStore::move_item(c, id, code, sub.code, code, split.code);
    }
    // Only products and items are compared, since a promotion adds a category and possibly
    // subcategories.
    check_unchanged(before, CategoryStore::counts(c));
    return result;
  });
}

MoveResult CategoryTree::move_subcategory(std::int64_t subcategory_id, std::int64_t target_category_id) {
  return db_.write([&](Connection& c) {
    auto sub = require_subcategory(c, subcategory_id);
    auto target = require_category(c, target_category_id);
    if (sub.category_id == target.id) throw refuse(Reason::invalid, kOntoItself);
    auto source = require_category(c, sub.category_id);
    const auto before = CategoryStore::counts(c);
    MoveResult result;
    result.moved_products = CategoryStore::items_in(c, source.code, sub.code);
    const std::string old_code = sub.code;
    sub.category_id = target.id;
    // The code is kept unless the target already uses it; then a suffix is added and renamed
    // reports the change.
    sub.code = free_subcategory_code(c, target.id, old_code);
    sub.sort_order = CategoryStore::max_subcategory_order(c, target.id) + 1;
    result.renamed = sub.code != old_code;
    result.new_code = sub.code;
    CategoryStore::update_subcategory(c, sub, source.code, old_code);
    // A move of a single subcategory changes no count at all, so every count must match.
    if (!(CategoryStore::counts(c) == before)) throw refuse(Reason::failed, kTreeChanged);
    return result;
  });
}

void CategoryTree::move_item(std::int64_t external_id, std::int64_t target_subcategory_id) {
  db_.write([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT COALESCE(category, ''), COALESCE(subcategory, '') FROM supplier_items WHERE id = ?1");
    stmt.bind(1, external_id);
    if (!stmt.step()) throw refuse(Reason::not_found, kItemMissing);
    const std::string from_category = stmt.text(0), from_sub = stmt.text(1);
    auto target = require_subcategory(c, target_subcategory_id);
    auto category = require_category(c, target.category_id);
    if (from_category == category.code && from_sub == target.code) throw refuse(Reason::invalid, kOntoItself);
    // The item is moved by writing its codes directly, with no count check.
    c.prepare("UPDATE supplier_items SET category = ?2, subcategory = ?3 WHERE id = ?1")
        .bind(1, external_id)
        .bind(2, category.code)
        .bind(3, target.code)
        .run();
  });
}

// ----------------------------------------------------------- order rules ----

std::vector<std::pair<std::string, OrderRule>> CategoryTree::order_rules() const {
  std::vector<std::pair<std::string, OrderRule>> rules;
  // tree() opens its own read. Only subcategories with a minimum above 1 or a step above 1 are
  // listed, keyed "category:subcategory".
  for (const auto& category : tree())
    for (const auto& sub : category.subcategories)
      if (sub.min_order_qty > 1 || sub.order_step > 1)
        rules.push_back({category.code + ":" + sub.code, {sub.min_order_qty, sub.order_step}});
  return rules;
}

void CategoryTree::set_order_rule(std::string_view category_code, std::string_view subcategory_code,
                                  OrderRule rule) {
  db_.write([&](Connection& c) {
    // The subcategory is found by category code and then its own code.
    auto category_id = CategoryStore::category_id_by_code(c, category_code);
    if (!category_id) throw refuse(Reason::not_found, kCategoryMissing);
    auto id = CategoryStore::subcategory_id_by_code(c, *category_id, subcategory_code);
    if (!id) throw refuse(Reason::not_found, kSubcategoryMissing);
    CategoryStore::set_order_rule(c, *id, rule.min, rule.step);
  });
}

// ----------------------------------------------------------- direct mode ----

namespace {
constexpr const char* kDirectOpsKey = "directOpsConfig";
}

DirectOpsConfig CategoryTree::direct_ops() const {
  DirectOpsConfig config;
  auto stored = settings_.get(kDirectOpsKey);
  // A missing or non-object setting yields the defaults. A missing key keeps its default, while a
  // present key of the wrong type makes json::value throw.
  if (!stored || !stored->is_object()) return config;
  config.direct_mode_enabled = stored->value("directModeEnabled", config.direct_mode_enabled);
  config.health_cron_enabled = stored->value("healthCronEnabled", config.health_cron_enabled);
  config.low_balance_threshold_usd =
      stored->value("lowBalanceThresholdUsd", config.low_balance_threshold_usd);
  config.alert_cooldown_ms = stored->value("alertCooldownMs", config.alert_cooldown_ms);
  config.select_block_grace_ms = stored->value("selectBlockGraceMs", config.select_block_grace_ms);
  return config;
}

void CategoryTree::set_direct_ops(const DirectOpsConfig& config) {
  // All five keys are written each time, replacing the stored object, under the names direct_ops
  // reads back.
  settings_.put(kDirectOpsKey, {{"directModeEnabled", config.direct_mode_enabled},
                                {"healthCronEnabled", config.health_cron_enabled},
                                {"lowBalanceThresholdUsd", config.low_balance_threshold_usd},
                                {"alertCooldownMs", config.alert_cooldown_ms},
                                {"selectBlockGraceMs", config.select_block_grace_ms}});
}

}  // namespace morvik::catalogue
