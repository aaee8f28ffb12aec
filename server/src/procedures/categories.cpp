/*
 * Registers the public category list and the staff procedures that edit the category tree:
 * categories, subcategories, supplier links, merges, promotions and moves. Each staff handler
 * validates and normalises its input first, holding ids to the range 1 to kMaxId, trimming codes
 * and reading empty labels as none. It then passes a fields struct or ids to CategoryTree and
 * returns that call's result or {ok: true}. Admin output uses snake_case keys and sends missing
 * labels as empty strings. The public list is marked for reuse until data changes right after it
 * is registered.
 */
#include <cmath>

#include "procedures/json_fields.hpp"
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using catalogue::kMaxCodeLength;
using catalogue::kMaxIconLength;
using catalogue::kMaxLabelLength;
using catalogue::kMaxSortOrder;
using structured::Value;

namespace {

// The largest 15-digit number, used as the upper bound for every id accepted here.
constexpr std::int64_t kMaxId = 999'999'999'999'999;
// The most ids a single list input may carry.
constexpr std::size_t kMaxListLength = 10'000;

// An id sent bare, as the whole input.
std::int64_t bare_id(const input::Input& input) {
  // The whole input must be a number. A number below 1, above kMaxId, or fractional is refused,
  // while 3.0 is read as 3.
  auto number = input.as_number();
  if (!number || *number < 1 || *number > static_cast<double>(kMaxId) || std::floor(*number) != *number)
    throw input::InputError("Expected an id");
  return static_cast<std::int64_t>(*number);
}

std::vector<std::int64_t> id_list(const input::Input& input, std::string_view name) {
  // The member must be an array of at most 10,000 entries, and each entry an integer of 1 or more.
  // Unlike bare_id, 3.0 is refused here. Order and duplicates are kept as sent.
  const nlohmann::json* list = input.find(name);
  if (!list || !list->is_array() || list->size() > kMaxListLength)
    throw input::InputError(std::string(name) + ": expected a list of ids");
  std::vector<std::int64_t> ids;
  for (const auto& item : *list) {
    if (!item.is_number_integer() || item.get<std::int64_t>() < 1)
      throw input::InputError(std::string(name) + ": expected a list of ids");
    ids.push_back(item.get<std::int64_t>());
  }
  return ids;
}

// A label that may be left empty: empty reads as none.
std::optional<std::string> label(const input::Input& input, std::string_view name) {
  // Unlike the Japanese and Korean labels in the upserts below, an empty value here never clears a
  // stored label; it just reads as none.
  auto text = input.optional_text(name, kMaxLabelLength);
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Strips spaces, tabs, CR and LF from both ends; text that is all whitespace becomes empty.
std::string trimmed(std::string text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

store::SourcingMode sourcing_mode(const input::Input& input) {
  // Anything but "direct" sells from the pool.
  auto mode = input.optional_text("sourcingMode", 16);
  // An absent mode, or any text other than "direct", gives Pool.
  return mode && *mode == "direct" ? store::SourcingMode::Direct : store::SourcingMode::Pool;
}

const nlohmann::json& overrides(const input::Input& input) {
  // The overrides member must be a JSON object. The reference returned points into the call's
  // input.
  const nlohmann::json* map = input.find("overrides");
  if (!map || !map->is_object()) throw input::InputError("overrides: expected a map");
  return *map;
}

// A link with no external category id sends null for it.
Value link_json(const store::SupplierLink& link) {
  Value out = Value::object({{"id", Value(link.id)}, {"supplier_id", Value(link.supplier_id)}});
  out.set("external_cat_id", link.external_cat_id ? Value(*link.external_cat_id) : Value(nullptr));
  out.set("enabled", Value(link.enabled));
  return out;
}

// Missing labels go out as empty strings, so the console always gets all four keys.
void put_snake_labels(Value& out, const store::LocalisedText& label) {
  out.set("label_zh", Value(label.zh.value_or("")));
  out.set("label_en", Value(label.en.value_or("")));
  out.set("label_ja", Value(label.ja.value_or("")));
  out.set("label_ko", Value(label.ko.value_or("")));
}

// Unlike the category's icon, a subcategory's icon is optional and goes out as null when absent.
Value subcategory_json(const store::TreeSubcategory& sub) {
  Value out =
      Value::object({{"id", Value(sub.id)}, {"category_id", Value(sub.category_id)}, {"code", sub.code}});
  put_snake_labels(out, sub.label);
  out.set("icon", sub.icon ? Value(*sub.icon) : Value(nullptr));
  out.set("sort_order", Value(sub.sort_order));
  out.set("enabled", Value(sub.enabled));
  out.set("auto_restock", Value(sub.auto_restock));
  out.set("restock_threshold", Value(sub.restock_threshold));
  out.set("restock_qty", Value(sub.restock_qty));
  out.set("sourcing_mode", Value(store::sourcing_mode_name(sub.sourcing_mode)));
  out.set("content_override", Value(sub.content_override));
  Value links = Value::array();
  for (const auto& link : sub.links) links.push(link_json(link));
  out.set("supplier_links", links);
  return out;
}

Value category_json(const store::TreeCategory& category) {
  Value out = Value::object({{"id", Value(category.id)}, {"code", category.code}});
  put_snake_labels(out, category.label);
  out.set("icon", Value(category.icon));
  out.set("sort_order", Value(category.sort_order));
  out.set("enabled", Value(category.enabled));
  out.set("content_override", Value(category.content_override));
  Value subs = Value::array();
  for (const auto& sub : category.subcategories) subs.push(subcategory_json(sub));
  out.set("subcategories", subs);
  return out;
}

std::vector<catalogue::PlanGroup> plan(const input::Input& input) {
  // No plan member means no groups. A mode, if present, must be "groups", and at most 100 groups
  // are accepted.
  const nlohmann::json* member = input.find("plan");
  if (!member) return {};
  input::Input plan_input(*member);
  auto mode = plan_input.optional_text("mode", 16);
  if (mode && *mode != "groups") throw input::InputError("plan.mode: expected \"groups\"");
  const nlohmann::json* groups = plan_input.find("groups");
  if (!groups || !groups->is_array() || groups->size() > 100)
    throw input::InputError("plan.groups: expected a list of groups");
  std::vector<catalogue::PlanGroup> list;
  for (const auto& group : *groups) {
    input::Input g(group);
    catalogue::PlanGroup out;
    // Each group needs a code; codes and labels are trimmed, and missing labels become "".
    out.code = trimmed(g.text("code", kMaxCodeLength));
    out.label_zh = trimmed(g.optional_text("labelZh", kMaxLabelLength).value_or(""));
    out.label_en = trimmed(g.optional_text("labelEn", kMaxLabelLength).value_or(""));
    // External ids are read only when the key is present, and then must form a valid id list.
    if (g.find("externalIds")) out.external_ids = id_list(g, "externalIds");
    list.push_back(std::move(out));
  }
  return list;
}

}  // namespace

void add_categories_procedures(rpc::ProcedureRegistry& registry, const store::CatalogueStore& catalogue,
                               catalogue::CategoryTree& tree) {
  registry.query("categories.publicList", Access::Public, [&catalogue](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& category : catalogue.platform_categories()) {
      Value out = Value::object({{"code", category.code}, {"icon", category.icon}});
      put_optional(out, "labelZh", category.label_zh);
      put_optional(out, "labelEn", category.label_en);
      put_optional(out, "labelJa", category.label_ja);
      put_optional(out, "labelKo", category.label_ko);
      list.push(out);
    }
    return list;
  });
  // Marks this list as reusable until the underlying data changes.
  registry.reuse_until_data_changes({"categories.publicList"});

  // ------------------------------------------------------------- staff ----

  registry.query("categories.listAdmin", Access::Staff, [&tree](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& category : tree.tree()) list.push(category_json(category));
    return list;
  });

  registry.mutation("categories.upsertCategory", Access::Staff, [&tree](const rpc::Call& call) {
    const auto& in = call.input;
    catalogue::CategoryFields f;
    // The id is optional and is passed to upsert_category as given.
    f.id = in.optional_integer("id", 1, kMaxId);
    f.code = trimmed(in.text("code", kMaxCodeLength));
    f.label.zh = label(in, "labelZh");
    f.label.en = label(in, "labelEn");
    // Absent: kept as stored; empty: cleared (the storefront falls back to English).
    if (in.find("labelJa")) f.label.ja = in.optional_text("labelJa", kMaxLabelLength);
    if (in.find("labelKo")) f.label.ko = in.optional_text("labelKo", kMaxLabelLength);
    // A category's icon is plain text, so an absent icon is stored as "" rather than as none.
    f.icon = in.optional_text("icon", kMaxIconLength).value_or("");
    // Sort order defaults to 0, and a category is enabled unless told otherwise.
    f.sort_order = in.optional_integer("sortOrder", -kMaxSortOrder, kMaxSortOrder).value_or(0);
    f.enabled = in.optional_boolean("enabled").value_or(true);
    return Value::object({{"id", Value(tree.upsert_category(f))}});
  });

  registry.mutation("categories.removeCategory", Access::Staff, [&tree](const rpc::Call& call) {
    tree.remove_category(bare_id(call.input));
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.reorderCategories", Access::Staff, [&tree](const rpc::Call& call) {
    tree.reorder_categories(id_list(call.input, "ids"));
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.setCategoryContent", Access::Staff, [&tree](const rpc::Call& call) {
    tree.set_category_content(call.input.integer("id", 1, kMaxId), overrides(call.input));
    return Value::object({{"ok", Value(true)}});
  });

  registry.query("categories.baseSegments", Access::Staff, [&tree](const rpc::Call& call) {
    // The category is named by its code, not by id.
    auto segments = tree.base_segments(call.input.text("category", kMaxCodeLength));
    return Value::object({{"segments", Value(segments)}});
  });

  registry.mutation("categories.upsertSubcategory", Access::Staff, [&tree](const rpc::Call& call) {
    const auto& in = call.input;
    catalogue::SubcategoryFields f;
    f.id = in.optional_integer("id", 1, kMaxId);
    // The parent category's id is required for every subcategory upsert.
    f.category_id = in.integer("categoryId", 1, kMaxId);
    f.code = trimmed(in.text("code", kMaxCodeLength));
    f.label.zh = label(in, "labelZh");
    f.label.en = label(in, "labelEn");
    // The Japanese and Korean labels follow the same absent-versus-empty rule as in
    // upsertCategory.
    if (in.find("labelJa")) f.label.ja = in.optional_text("labelJa", kMaxLabelLength);
    if (in.find("labelKo")) f.label.ko = in.optional_text("labelKo", kMaxLabelLength);
    f.icon = in.optional_text("icon", kMaxIconLength);
    // An empty icon is stored as none.
    if (f.icon && f.icon->empty()) f.icon.reset();
    f.sort_order = in.optional_integer("sortOrder", -kMaxSortOrder, kMaxSortOrder).value_or(0);
    f.enabled = in.optional_boolean("enabled").value_or(true);
    // Auto-restock is off by default, and its threshold and quantity default to 0 within 0 to
    // kMaxRestock.
    f.auto_restock = in.optional_boolean("autoRestock").value_or(false);
    f.restock_threshold = in.optional_integer("restockThreshold", 0, catalogue::kMaxRestock).value_or(0);
    f.restock_qty = in.optional_integer("restockQty", 0, catalogue::kMaxRestock).value_or(0);
    f.sourcing_mode = sourcing_mode(in);
    return Value::object({{"id", Value(tree.upsert_subcategory(f))}});
  });

  registry.mutation("categories.removeSubcategory", Access::Staff, [&tree](const rpc::Call& call) {
    tree.remove_subcategory(bare_id(call.input));
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.reorderSubcategories", Access::Staff, [&tree](const rpc::Call& call) {
    tree.reorder_subcategories(call.input.integer("categoryId", 1, kMaxId), id_list(call.input, "ids"));
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.setSubcategoryContent", Access::Staff, [&tree](const rpc::Call& call) {
    tree.set_subcategory_content(call.input.integer("id", 1, kMaxId), overrides(call.input));
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.setSupplierLink", Access::Staff, [&tree](const rpc::Call& call) {
    const auto& in = call.input;
    auto external = in.optional_text("externalCatId", 128);
    // The external id is trimmed, but whitespace-only text stays as an empty string rather than
    // none.
    if (external) *external = trimmed(*external);
    tree.set_supplier_link(in.integer("subcategoryId", 1, kMaxId), in.integer("supplierId", 1, kMaxId),
                           external, in.optional_boolean("enabled").value_or(true));
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.removeSupplierLink", Access::Staff, [&tree](const rpc::Call& call) {
    tree.remove_supplier_link(bare_id(call.input));
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.mergeCategoryInto", Access::Staff, [&tree](const rpc::Call& call) {
    const auto& in = call.input;
    // The mode defaults to "collapse"; any value other than "collapse" or "preserve" is refused.
    auto mode_text = in.optional_text("mode", 16).value_or("collapse");
    if (mode_text != "collapse" && mode_text != "preserve")
      throw input::InputError("mode: expected \"collapse\" or \"preserve\"");
    auto result = tree.merge_category_into(
        in.integer("sourceCategoryId", 1, kMaxId), in.integer("targetCategoryId", 1, kMaxId),
        mode_text == "preserve" ? catalogue::MergeMode::preserve : catalogue::MergeMode::collapse);
    // Lists the supplier links the merge dropped, each with its external category id or null.
    Value dropped = Value::array();
    for (const auto& link : result.dropped_links) {
      Value entry = Value::object({{"supplierId", Value(link.supplier_id)}});
      entry.set("externalCatId", link.external_cat_id ? Value(*link.external_cat_id) : Value(nullptr));
      dropped.push(entry);
    }
    return Value::object({{"movedSubs", Value(result.moved_subs)},
                          {"movedProducts", Value(result.moved_products)},
                          {"droppedLinks", dropped}});
  });

  registry.mutation("categories.promoteSubcategory", Access::Staff, [&tree](const rpc::Call& call) {
    const auto& in = call.input;
    // The new category's code is required and trimmed, its labels default to "", and the plan may
    // be empty.
    auto result = tree.promote_subcategory(
        in.integer("subcategoryId", 1, kMaxId), trimmed(in.text("code", kMaxCodeLength)),
        trimmed(in.optional_text("labelZh", kMaxLabelLength).value_or("")),
        trimmed(in.optional_text("labelEn", kMaxLabelLength).value_or("")), plan(in));
    return Value::object(
        {{"movedProducts", Value(result.moved_products)}, {"categoryId", Value(result.category_id)}});
  });

  registry.mutation("categories.moveSubcategoryToCategory", Access::Staff, [&tree](const rpc::Call& call) {
    // The result reports how many products moved, and whether the subcategory was renamed, along
    // with its new code.
    auto result = tree.move_subcategory(call.input.integer("subcategoryId", 1, kMaxId),
                                        call.input.integer("targetCategoryId", 1, kMaxId));
    return Value::object({{"movedProducts", Value(result.moved_products)},
                          {"renamed", Value(result.renamed)},
                          {"newCode", Value(result.new_code)}});
  });

  registry.mutation("categories.moveVariantToSubcategory", Access::Staff, [&tree](const rpc::Call& call) {
    // The item to move is named by its externalId.
    tree.move_item(call.input.integer("externalId", 1, kMaxId),
                   call.input.integer("targetSubcategoryId", 1, kMaxId));
    return Value::object({{"ok", Value(true)}});
  });
}

}  // namespace morvik::procedures
