// The products panel's procedures, staff only: products.listForAdmin and
// products.create, and the unified list's unifiedProducts.listForAdmin,
// setSupplier, setSupplierByCategory, reorderProducts, listProductBindings,
// addProductBinding, removeProductBinding, aiCreateProduct and platformCounts.
#include "procedures/json_fields.hpp"
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

namespace {

// Upper bound for every product, supplier and binding id read here: 999,999,999,999,999. It stays
// below 2^53, so a double holds each id in range exactly, and the double range checks in
// reorderProducts compare without rounding.
constexpr std::int64_t kMaxId = 999'999'999'999'999;

// Builds the snake_case record that products.listForAdmin sends for each base product. Stock goes
// out as "num", and keywords are always set. The product's category is written under both
// "supplier_category" and "category", so both keys carry the same value.
Value base_product_json(const catalogue::BaseProduct& p) {
  Value out = Value::object({{"id", Value(p.id)}, {"title", p.title}});
  put_optional(out, "title_en", p.title_en);
  put_optional(out, "price", p.price);
  put_optional(out, "origin_price", p.origin_price);
  put_optional(out, "image", p.image);
  put_optional(out, "pay_type", p.pay_type);
  out.set("num", Value(p.stock));
  put_optional(out, "content", p.content);
  put_optional(out, "content_en", p.content_en);
  put_optional(out, "content_segments", p.content_segments);
  out.set("keywords", Value(p.keywords));
  put_optional(out, "supplier_category", p.category);
  put_optional(out, "category", p.category);
  put_optional(out, "subcategory", p.subcategory);
  return out;
}

// Builds the camelCase record for one row of the unified list. "supplierId" is always set, as
// explicit null when the item has no supplier. The other optional members go through put_optional.
Value unified_item_json(const catalogue::UnifiedItem& item) {
  Value out = Value::object({{"id", item.id}, {"source", item.source}, {"title", item.title}});
  put_optional(out, "titleEn", item.title_en);
  put_optional(out, "category", item.category);
  put_optional(out, "subcategory", item.subcategory);
  put_optional(out, "supplierCategory", item.supplier_category);
  out.set("price", Value(item.price));
  out.set("stock", Value(item.stock));
  out.set("supplierId", item.supplier_id ? Value(*item.supplier_id) : Value(nullptr));
  out.set("bindingCount", Value(item.binding_count));
  put_optional(out, "markupRatio", item.markup_ratio);
  put_optional(out, "originRatio", item.origin_ratio);
  put_optional(out, "introOverride", item.intro_override);
  return out;
}

// Builds the record for one product binding. "subcategory" and "variantExternalId" are always set,
// as null when the binding has none. The labels go through put_optional.
Value binding_json(const catalogue::Binding& b) {
  Value out = Value::object({{"id", Value(b.id)}, {"category", b.category}});
  put_optional(out, "categoryLabelZh", b.category_label_zh);
  put_optional(out, "categoryLabelEn", b.category_label_en);
  out.set("subcategory", b.subcategory ? Value(*b.subcategory) : Value(nullptr));
  put_optional(out, "subcategoryLabelZh", b.subcategory_label_zh);
  put_optional(out, "subcategoryLabelEn", b.subcategory_label_en);
  out.set("supplierId", Value(b.supplier_id));
  out.set("supplierName", Value(b.supplier_name));
  out.set("variantExternalId", b.variant_external_id ? Value(*b.variant_external_id) : Value(nullptr));
  put_optional(out, "variantLabelZh", b.variant_label_zh);
  put_optional(out, "variantLabelEn", b.variant_label_en);
  out.set("isPrimary", Value(b.is_primary));
  return out;
}

// A supplier id member: a number, or none (absent, null, "none").
std::optional<std::int64_t> supplier_of(const input::Input& in, const char* name) {
  // A missing member, or the exact string "none", gives no supplier. Any other value goes through
  // in.integer with the range 1 to kMaxId.
  const nlohmann::json* member = in.find(name);
  if (!member || (member->is_string() && member->get_ref<const std::string&>() == "none"))
    return std::nullopt;
  return in.integer(name, 1, kMaxId);
}

// A text member where blank means none.
std::optional<std::string> optional_choice(const input::Input& in, const char* name, std::size_t max) {
  auto text = in.optional_text(name, max);
  // Text that is only spaces, tabs or line breaks counts as absent, so "  " gives none. Text with
  // content is returned untrimmed, so " abc " stays as sent.
  if (text && text->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  return text;
}

// Reads the product form into BaseProductFields. When a member is absent, title is "", stock 0,
// price and origin price 0, image, pay type and content "", and keywords "[]". The optional id,
// English title, English content and segments stay unset. Segments may be twice as long as
// content.
catalogue::BaseProductFields base_product_fields(const input::Input& in) {
  catalogue::BaseProductFields f;
  f.id = in.optional_integer("id", 1, kMaxId);
  f.title = in.optional_text("title", catalogue::kMaxProductTitle).value_or("");
  f.title_en = in.optional_text("title_en", catalogue::kMaxProductTitle);
  f.stock = in.optional_integer("num", 0, catalogue::kMaxTypedStock).value_or(0);
  // Zero and below reach the checks, which answer in the console's words.
  f.price = in.optional_number("price", -1e12, 1e12).value_or(0);
  f.origin_price = in.optional_number("origin_price", -1e12, 1e12).value_or(0);
  f.image = in.optional_text("image", catalogue::kMaxImageAddress).value_or("");
  f.pay_type = in.optional_text("pay_type", 40).value_or("");
  f.content = in.optional_text("content", catalogue::kMaxProductContent).value_or("");
  f.content_en = in.optional_text("content_en", catalogue::kMaxProductContent);
  f.content_segments = in.optional_text("content_segments", catalogue::kMaxProductContent * 2);
  // Keywords are kept as JSON text, so the default is the text of an empty list, the same default
  // aiCreateProduct uses.
  f.keywords = in.optional_text("keywords", catalogue::kMaxKeywordsText).value_or("[]");
  return f;
}

}  // namespace

void add_product_admin_procedures(rpc::ProcedureRegistry& registry, catalogue::ProductAdmin& admin,
                                  const store::SettingsStore& settings) {
  // Answers every base product together with the current exchange rate from the settings store.
  registry.query("products.listForAdmin", Access::Staff, [&admin, &settings](const rpc::Call&) {
    Value items = Value::array();
    for (const auto& p : admin.base_products()) items.push(base_product_json(p));
    return Value::object({{"items", items}, {"rate", Value(settings.exchange_rate())}});
  });

  // Saves the form through admin.save and answers the id that save returns.
  registry.mutation("products.create", Access::Staff, [&admin](const rpc::Call& call) {
    return Value::object({{"id", Value(admin.save(base_product_fields(call.input)))}});
  });

  // Answers one entry per platform from admin.platforms(), with its product count and, when
  // present, its Chinese label.
  registry.query("unifiedProducts.platformCounts", Access::Staff, [&admin](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& p : admin.platforms()) {
      Value entry = Value::object({{"platform", p.platform}, {"productCount", Value(p.product_count)}});
      put_optional(entry, "labelZh", p.label_zh);
      list.push(entry);
    }
    return list;
  });

  registry.query("unifiedProducts.listForAdmin", Access::Staff, [&admin, &settings](const rpc::Call& call) {
    const input::Input& in = call.input;
    catalogue::UnifiedQuery query;
    // Source defaults to "all". Any value other than "all", "domestic" or "accs" is refused before
    // the query runs.
    query.source = in.optional_text("source", 16).value_or("all");
    if (query.source != "all" && query.source != "domestic" && query.source != "accs")
      throw input::InputError("source: expected \"all\", \"domestic\" or \"accs\"");
    query.category = optional_choice(in, "category", 64);
    // The string "none" sets the filter to 0, which no real id can equal because ids start at 1.
    // An absent member leaves the filter unset, and any other value must be an integer from 1 to
    // kMaxId.
    if (const nlohmann::json* s = in.find("supplierId"))
      query.supplier_id = s->is_string() && s->get_ref<const std::string&>() == "none"
                              ? 0
                              : in.integer("supplierId", 1, kMaxId);
    query.search = in.optional_text("search", 200).value_or("");
    // Page size is 1 to 200 and defaults to 30. The cursor is read as an offset that starts at 0.
    query.limit = in.optional_integer("limit", 1, 200).value_or(30);
    query.offset = in.optional_cursor("cursor").value_or(0);
    auto page = admin.unified_page(query);
    Value items = Value::array();
    for (const auto& item : page.items) items.push(unified_item_json(item));
    Value out = Value::object(
        {{"items", items}, {"total", Value(page.total)}, {"rate", Value(settings.exchange_rate())}});
    // "nextCursor" is set only when the page reports a next offset. It is sent as decimal text, so
    // offset 30 becomes "30", which optional_cursor reads back on the next call.
    if (page.next_offset) out.set("nextCursor", std::to_string(*page.next_offset));
    return out;
  });

  registry.mutation("unifiedProducts.setSupplier", Access::Staff, [&admin](const rpc::Call& call) {
    const input::Input& in = call.input;
    catalogue::SupplierChoice choice;
    // An absent supplierId, or "none", passes no supplier to set_supplier. A blank introOverride
    // passes none as well.
    choice.supplier_id = supplier_of(in, "supplierId");
    choice.intro_override = optional_choice(in, "introOverride", 64);
    choice.markup_ratio = in.optional_number("markupRatio", -1e9, 1e9);
    choice.origin_ratio = in.optional_number("originRatio", -1e9, 1e9);
    // Unified ids are text, read up to 40 characters, matching the string id that
    // unified_item_json sends.
    admin.set_supplier(in.text("id", 40), choice);
    return Value::object({{"ok", Value(true)}});
  });

  registry.mutation("unifiedProducts.setSupplierByCategory", Access::Staff, [&admin](const rpc::Call& call) {
    const input::Input& in = call.input;
    // Applies one supplier choice to every item of the category and answers the count that
    // set_supplier_by_category returns.
    auto count = admin.set_supplier_by_category(in.text("category", 64), supplier_of(in, "supplierId"));
    return Value::object({{"count", Value(count)}});
  });

  registry.mutation("unifiedProducts.reorderProducts", Access::Staff, [&admin](const rpc::Call& call) {
    std::vector<std::int64_t> ids;
    for (const auto& id : call.input.list("ids", 10'000)) {
      auto n = id.as_number();
      // Each id must be a number from 1 to kMaxId with no fraction. The range test runs before the
      // cast, so the cast cannot overflow. The round trip through int64 catches fractions: 3.5
      // casts to 3, and 3.0 is not 3.5, so the list is refused.
      if (!n || *n < 1 || *n > static_cast<double>(kMaxId) ||
          *n != static_cast<double>(static_cast<std::int64_t>(*n)))
        throw input::InputError("ids: expected product ids");
      ids.push_back(static_cast<std::int64_t>(*n));
    }
    // Ids are passed in the order sent, up to 10,000 of them.
    admin.reorder(ids);
    return Value::object({{"ok", Value(true)}});
  });

  registry.query("unifiedProducts.listProductBindings", Access::Staff, [&admin](const rpc::Call& call) {
    Value list = Value::array();
    // Lists the bindings of one product, chosen by its product id.
    for (const auto& b : admin.bindings(call.input.integer("productId", 1, kMaxId)))
      list.push(binding_json(b));
    return list;
  });

  registry.mutation("unifiedProducts.addProductBinding", Access::Staff, [&admin](const rpc::Call& call) {
    const input::Input& in = call.input;
    catalogue::BindingFields f;
    f.product_id = in.integer("productId", 1, kMaxId);
    f.supplier_id = in.integer("supplierId", 1, kMaxId);
    f.category = in.text("category", 64);
    f.subcategory = optional_choice(in, "subcategory", 120);
    // A logical variant of the variants section comes by its number.
    const nlohmann::json* lv = in.find("logicalVariantId");
    // A numeric logicalVariantId is read through optional_id. Any other value is read as text up
    // to 128 characters, where blank means none.
    f.logical_variant_id = lv && lv->is_number() ? in.optional_id("logicalVariantId")
                                                 : optional_choice(in, "logicalVariantId", 128);
    return Value::object({{"id", Value(admin.add_binding(f))}});
  });

  registry.mutation("unifiedProducts.aiCreateProduct", Access::Staff, [&admin](const rpc::Call& call) {
    const input::Input& in = call.input;
    catalogue::AssistedProduct p;
    p.title_zh = in.optional_text("titleZh", catalogue::kMaxProductTitle).value_or("");
    p.title_en = optional_choice(in, "titleEn", catalogue::kMaxProductTitle);
    p.image = in.optional_text("image", catalogue::kMaxImageAddress).value_or("");
    // Segments and keywords arrive as lists; kept as JSON text like the form's.
    const nlohmann::json* segments = in.find("segments");
    // A missing or non-list "segments" becomes "[]". A list is stored as its compact JSON text.
    p.segments = segments && segments->is_array() ? segments->dump() : "[]";
    const nlohmann::json* keywords = in.find("keywords");
    p.keywords = keywords && keywords->is_array() ? keywords->dump() : "[]";
    // Lengths are measured on the serialised text, so ["a","b"] counts 9 characters against the
    // limit.
    if (p.segments.size() > catalogue::kMaxProductContent || p.keywords.size() > catalogue::kMaxKeywordsText)
      throw input::InputError("segments or keywords: too long");
    // The markup ratio defaults to 2 and the origin ratio to 3 when absent.
    p.markup_ratio = in.optional_number("markupRatio", -1e9, 1e9).value_or(2);
    p.origin_ratio = in.optional_number("originRatio", -1e9, 1e9).value_or(3);
    // The binding object is required. Its variantExternalId fills logical_variant_id and is read
    // only as text, unlike addProductBinding, which also takes a number.
    auto binding = in.object("binding");
    p.binding.supplier_id = binding.integer("supplierId", 1, kMaxId);
    p.binding.category = binding.text("category", 64);
    p.binding.subcategory = optional_choice(binding, "subcategory", 120);
    p.binding.logical_variant_id = optional_choice(binding, "variantExternalId", 128);
    return Value::object({{"id", Value(admin.create_assisted(p))}});
  });

  registry.mutation("unifiedProducts.removeProductBinding", Access::Staff, [&admin](const rpc::Call& call) {
    // Takes the binding's own id, not the product id, as returned by addProductBinding.
    admin.remove_binding(call.input.integer("id", 1, kMaxId));
    return Value::object({{"ok", Value(true)}});
  });
}

}  // namespace morvik::procedures
