/*
 * Registers staff-only procedures that list and edit logical variants and their supplier members
 * by passing validated input to catalogue::LogicalVariants. Small readers turn the filter,
 * supplierCode and sourcing fields into enums or optionals, treating blanks and catch-all words as
 * no value. variant_json and member_json shape the results into structured::Value answers. The
 * variants object is captured by reference, so it must outlive the registry's handlers, and bad
 * input raises InputError naming the field.
 */
#include <cmath>

#include "procedures/json_fields.hpp"
#include "procedures/procedures.hpp"
#include "shop/money.hpp"

namespace morvik::procedures {

using access::Access;
using catalogue::kMaxCodeLength;
using catalogue::kMaxLabelLength;
using catalogue::kMaxSortOrder;
using structured::Value;

namespace {

// Upper bound for every id read in this file.
constexpr std::int64_t kMaxId = 999'999'999'999'999;
constexpr std::size_t kMaxDescription = 2'000;
// Ceiling for manualCost in dollars, checked before the amount is converted to cents.
constexpr double kMaxCostUsd = 1'000'000;

// Lets setLogicalVariantDisplay tell an absent field, which it skips, from a sent one. An input
// that is not an object counts as having sent nothing.
bool sent(const input::Input& in, const char* name) {
  return in.value().is_object() && in.value().contains(name);
}

// none (null, blank or "inherit"): the subcategory's mode.
std::optional<std::string> sourcing(const input::Input& in, const char* name) {
  // Any value left after these cases other than pool or direct, such as "stock", throws an error
  // that names the field.
  auto mode = in.optional_text(name, 16);
  if (!mode || mode->empty() || *mode == "inherit" || *mode == "none") return std::nullopt;
  if (*mode != "pool" && *mode != "direct")
    throw input::InputError(std::string(name) + ": expected \"pool\" or \"direct\"");
  return mode;
}

// An absent amount goes out as null, whereas put_cents in json_fields.hpp leaves the key out.
Value cents(const std::optional<std::int64_t>& value) {
  return value ? Value(shop::decimal(*value)) : Value(nullptr);
}

Value member_json(const catalogue::Member& m) {
  return Value::object({{"externalId", Value(m.external_id)},
                        {"supplierCode", Value(m.supplier_code)},
                        {"title", Value(m.title)},
                        {"titleZh", Value(m.title_zh)},
                        {"cost", Value(shop::decimal(m.cost_cents))},
                        {"soldOut", Value(m.sold_out)},
                        {"enabled", Value(m.enabled)},
                        {"localPool", Value(m.local_pool)},
                        {"directStock", Value(m.direct_stock)},
                        {"locked", Value(m.locked)}});
}

Value members_json(const std::vector<catalogue::Member>& members) {
  Value list = Value::array();
  for (const auto& m : members) list.push(member_json(m));
  return list;
}

// Every cost key is present and is null when unknown, and memberCount always equals the length of
// members.
Value variant_json(const catalogue::LogicalVariant& v) {
  Value out = Value::object({{"id", Value(v.id)},
                             {"enabled", Value(v.enabled)},
                             {"labelZh", Value(v.label_zh)},
                             {"labelEn", Value(v.label_en)},
                             {"descZh", Value(v.desc_zh)},
                             {"descEn", Value(v.desc_en)},
                             {"sortOrder", Value(v.sort_order)}});
  out.set("sourcingMode", v.sourcing_mode ? Value(*v.sourcing_mode) : Value(nullptr));
  out.set("pricingMode", Value(std::string(catalogue::pricing_mode_name(v.pricing_mode))));
  out.set("manualCost", cents(v.manual_cost_cents));
  out.set("priceCost", cents(v.price_cost_cents));
  out.set("minCost", cents(v.min_cost_cents));
  out.set("maxCost", cents(v.max_cost_cents));
  out.set("stockPool", Value(v.stock_pool));
  out.set("stockDirect", Value(v.stock_direct));
  out.set("memberCount", Value(static_cast<std::int64_t>(v.members.size())));
  out.set("status", Value(v.status));
  out.set("members", members_json(v.members));
  return out;
}

// A missing filter means all; any name outside the four throws.
catalogue::Segment segment(const input::Input& in) {
  auto name = in.optional_text("filter", 16).value_or("all");
  if (name == "all") return catalogue::Segment::all;
  if (name == "merged") return catalogue::Segment::merged;
  if (name == "single") return catalogue::Segment::single;
  if (name == "pending") return catalogue::Segment::pending;
  throw input::InputError("filter: expected \"all\", \"merged\", \"single\" or \"pending\"");
}

// An absent value, an empty one or "all" each mean no supplier filter.
std::optional<std::string> supplier_code(const input::Input& in) {
  auto code = in.optional_text("supplierCode", kMaxCodeLength);
  if (code && (code->empty() || *code == "all")) return std::nullopt;
  return code;
}

}  // namespace

void add_logical_variant_procedures(rpc::ProcedureRegistry& registry, catalogue::LogicalVariants& variants) {
  registry.query("categories.listLogicalVariants", Access::Staff, [&variants](const rpc::Call& call) {
    const auto& in = call.input;
    catalogue::ListQuery query;
    query.category = in.text("category", kMaxCodeLength);
    query.subcategory = in.text("subcategory", kMaxCodeLength);
    // page defaults to 1, and pageSize defaults to 20 with a maximum of 300.
    query.page = in.optional_integer("page", 1, 1'000'000).value_or(1);
    query.page_size = in.optional_integer("pageSize", 1, 300).value_or(20);
    query.segment = segment(in);
    query.supplier_code = supplier_code(in);
    query.search = in.optional_text("search", 200);
    // A search made only of spaces and tabs is dropped so that it does not narrow the list.
    if (query.search && query.search->find_first_not_of(" \t") == std::string::npos) query.search.reset();
    auto page = variants.list(query);
    Value items = Value::array();
    for (const auto& v : page.items) items.push(variant_json(v));
    Value facets = Value::array();
    // Each facet pairs a supplier code with the count the page reports for it.
    for (const auto& [code, count] : page.supplier_facets)
      facets.push(Value::object({{"code", Value(code)}, {"count", Value(count)}}));
    return Value::object({{"items", items},
                          {"total", Value(page.total)},
                          {"counts", Value::object({{"all", Value(page.all)},
                                                    {"merged", Value(page.merged)},
                                                    {"single", Value(page.single)},
                                                    {"pending", Value(page.pending)}})},
                          {"supplierFacets", facets}});
  });

  registry.mutation("categories.bulkSetLogicalVariantSourcing", Access::Staff,
                    [&variants](const rpc::Call& call) {
                      const auto& in = call.input;
                      variants.bulk_set_sourcing(in.text("category", kMaxCodeLength),
                                                 in.text("subcategory", kMaxCodeLength), sourcing(in, "mode"),
                                                 supplier_code(in));
                      return Value::object({{"ok", Value(true)}});
                    });

  registry.mutation(
      "categories.bulkSetLogicalVariantDisplay", Access::Staff, [&variants](const rpc::Call& call) {
        const auto& in = call.input;
        auto enabled = in.optional_boolean("enabled");
        // enabled is required; it is read as optional so that a missing value gets this explicit
        // message.
        if (!enabled) throw input::InputError("enabled: expected true or false");
        variants.bulk_set_display(in.text("category", kMaxCodeLength), in.text("subcategory", kMaxCodeLength),
                                  *enabled, supplier_code(in));
        return Value::object({{"ok", Value(true)}});
      });

  registry.mutation("categories.setLogicalVariantDisplay", Access::Staff, [&variants](const rpc::Call& call) {
    const auto& in = call.input;
    // Each field is read on its own, and any that are absent stay unset in change.
    catalogue::DisplayChange change;
    change.enabled = in.optional_boolean("enabled");
    change.sort_order = in.optional_integer("sortOrder", -kMaxSortOrder, kMaxSortOrder);
    change.label_zh = in.optional_text("labelZh", kMaxLabelLength);
    change.label_en = in.optional_text("labelEn", kMaxLabelLength);
    change.desc_zh = in.optional_text("descZh", kMaxDescription);
    change.desc_en = in.optional_text("descEn", kMaxDescription);
    // manual_cost_cents is assigned only when manualCost is sent. Dollars become cents through
    // llround, so 19.99, which times 100 lands just below 1999 in floating point, still gives 1999
    // rather than 1998.
    if (sent(in, "manualCost")) {
      auto usd = in.optional_number("manualCost", 0, kMaxCostUsd);
      change.manual_cost_cents = usd ? std::optional(std::llround(*usd * 100)) : std::nullopt;
    }
    if (auto mode = in.optional_text("pricingMode", 16)) {
      // pricing_mode_named gives an empty optional for unknown names, and that case is turned into
      // an input error.
      change.pricing_mode = catalogue::pricing_mode_named(*mode);
      if (!change.pricing_mode)
        throw input::InputError("pricingMode: expected \"max\", \"min\", \"median\" or \"manual\"");
    }
    // sourcing may return nullopt here, and that is still assigned because the field was sent.
    if (sent(in, "sourcingMode")) change.sourcing_mode = sourcing(in, "sourcingMode");
    variants.set_display(in.integer("id", 1, kMaxId), change);
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.setMemberPrimary", Access::Staff, [&variants](const rpc::Call& call) {
    // externalId is required and must be within 1..kMaxId.
    variants.set_member_primary(call.input.integer("externalId", 1, kMaxId));
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.setMemberLocked", Access::Staff, [&variants](const rpc::Call& call) {
    auto locked = call.input.optional_boolean("locked");
    if (!locked) throw input::InputError("locked: expected true or false");
    // Both locked and externalId are required; locked is checked first, so a missing flag is
    // reported before the id.
    variants.set_member_locked(call.input.integer("externalId", 1, kMaxId), *locked);
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("categories.removeMemberFromLv", Access::Staff, [&variants](const rpc::Call& call) {
    variants.remove_member(call.input.integer("externalId", 1, kMaxId));
    return Value::object({{"ok", Value(true)}});
  });

  registry.query("categories.listPendingLogicalVariants", Access::Staff, [&variants](const rpc::Call& call) {
    const auto& in = call.input;
    Value items = Value::array();
    for (const auto& item :
         variants.pending(in.text("category", kMaxCodeLength), in.text("subcategory", kMaxCodeLength))) {
      Value members = Value::array();
      for (const auto& m : item.members)
        members.push(
            Value::object({{"supplierCode", Value(m.supplier_code)}, {"externalId", Value(m.external_id)}}));
      Value out = Value::object({{"id", Value(item.id)},
                                 {"labelZh", Value(item.label_zh)},
                                 {"labelEn", Value(item.label_en)},
                                 {"members", members},
                                 {"confidence", Value(item.confidence)}});
      // targetLabel is null whenever there is no target id, even when item.target_label holds
      // text.
      out.set("targetLvId", item.target_lv_id ? Value(*item.target_lv_id) : Value(nullptr));
      out.set("targetLabel", item.target_lv_id ? Value(item.target_label) : Value(nullptr));
      items.push(out);
    }
    return Value::object({{"items", items}});
  });

  registry.mutation(
      "categories.moveLogicalVariantToSubcategory", Access::Staff, [&variants](const rpc::Call& call) {
        // Both ids are required, and movedItems reports whatever move_to_subcategory returns.
        auto moved = variants.move_to_subcategory(call.input.integer("lvId", 1, kMaxId),
                                                  call.input.integer("targetSubcategoryId", 1, kMaxId));
        return Value::object({{"ok", Value(true)}, {"movedItems", Value(moved)}});
      });
}

}  // namespace morvik::procedures
