/*
 * Registers the public catalogue queries and converts store records into the structured Values
 * their clients read. The listing, categories, product detail and supplier-item lookups each read
 * the catalogue and, where prices appear, the settings' exchange rate. Route ids are parsed by
 * hand: domestic products take a plain number or a "d-" prefix, supplier items an "a-" prefix, and
 * an id that does not parse answers null rather than an error. All four queries are then marked
 * reusable until the data changes, which the registry allows only for already registered public
 * queries.
 */
#include "procedures/json_fields.hpp"
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

namespace {

// Ids beyond this are no ids of ours; it keeps parsing clear of overflow.
constexpr std::size_t kMaxIdDigits = 15;

// Fields written by put_optional are left out when unset, while stock, minimum price, source,
// rating and reject rate are always present.
Value item_json(const store::CatalogueItem& item) {
  Value out = Value::object({{"id", item.id}, {"title", item.title}});
  put_optional(out, "titleEn", item.title_en);
  put_optional(out, "category", item.category);
  put_optional(out, "subcategory", item.subcategory);
  put_optional(out, "payType", item.pay_type);
  put_optional(out, "icon", item.icon);
  out.set("totalStock", Value(item.total_stock));
  out.set("minPrice", Value(item.min_price));
  put_optional(out, "maxPrice", item.max_price);
  out.set("source", Value(item.source));
  out.set("rating", Value(item.rating));
  out.set("rejectRate", Value(item.reject_rate));
  return out;
}

// Prices are stored in cents and written through put_cents; sourcingMode is sent by name, not as
// its enum number.
Value variant_json(const store::ProductVariant& v) {
  Value out = Value::object({{"externalId", v.external_id}});
  put_optional(out, "logicalVariantId", v.logical_variant_id);
  put_labels(out, "label", v.label);
  put_optional(out, "descZh", v.desc_zh);
  put_optional(out, "descEn", v.desc_en);
  put_cents(out, "sellPrice", v.sell_price_cents);
  put_cents(out, "originPrice", v.origin_price_cents);
  out.set("stock", Value(v.stock));
  put_optional(out, "maxOrderableQty", v.max_orderable_qty);
  out.set("sourcingMode", Value(store::sourcing_mode_name(v.sourcing_mode)));
  return out;
}

// A product type; the wire calls its key `subcategory`.
Value type_json(const store::ProductType& t) {
  Value out = Value::object({{"subcategory", t.key}});
  put_labels(out, "label", t.label);
  // sellPrice is always written, converted from cents by shop::decimal, while originPrice goes
  // through put_cents like the other optional prices.
  out.set("sellPrice", Value(shop::decimal(t.sell_price_cents)));
  put_cents(out, "originPrice", t.origin_price_cents);
  out.set("stock", Value(t.stock));
  out.set("minOrderQty", Value(t.min_order_qty));
  out.set("orderStep", Value(t.order_step));
  put_optional(out, "content", t.content.zh);
  put_optional(out, "contentEn", t.content.en);
  put_optional(out, "contentJa", t.content.ja);
  put_optional(out, "contentKo", t.content.ko);
  Value variants = Value::array();
  for (const auto& v : t.variants) variants.push(variant_json(v));
  out.set("variants", variants);
  return out;
}

Value detail_json(const store::Product& p, double rate) {
  // Any kind other than Social is reported as "legacy".
  Value out = Value::object(
      {{"kind", p.kind == store::ProductKind::Social ? "social" : "legacy"}, {"title", p.title}});
  put_optional(out, "titleEn", p.title_en);
  put_optional(out, "icon", p.icon);
  put_optional(out, "category", p.category);
  out.set("rate", Value(rate));
  put_optional(out, "descriptionMd", p.description.zh);
  put_optional(out, "descriptionMdEn", p.description.en);
  put_optional(out, "descriptionMdJa", p.description.ja);
  put_optional(out, "descriptionMdKo", p.description.ko);
  Value types = Value::array();
  for (const auto& t : p.types) types.push(type_json(t));
  // Product types go out under the wire key subcategories, matching the subcategory key type_json
  // gives each one.
  out.set("subcategories", types);
  return out;
}

Value supplier_json(const store::SupplierItem& s) {
  Value out = Value::object({{"title", s.title}});
  put_optional(out, "titleEn", s.title_en);
  put_optional(out, "icon", s.icon);
  put_optional(out, "category", s.category);
  put_optional(out, "subcategory", s.subcategory);
  out.set("totalStock", Value(s.total_stock));
  // minPrice is always present, while maxPrice is written through put_cents.
  out.set("minPrice", Value(shop::decimal(s.min_price_cents)));
  put_cents(out, "maxPrice", s.max_price_cents);
  out.set("rating", Value(s.rating));
  out.set("rejectRate", Value(s.reject_rate));
  return out;
}

// Accepts only 1 to 15 ASCII digits, so the largest result, 999999999999999, fits easily in int64;
// "12a" or "" give nullopt.
std::optional<std::int64_t> parse_digits(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxIdDigits) return std::nullopt;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Counts digits from the start and stops at the first non-digit: "42-x" gives 2.
std::size_t leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return n;
}

}  // namespace

// "d-42-widget" parses the digits after the prefix, giving 42, and ignores the rest; "d-" or "d-x"
// give nullopt. Without the prefix the whole id must be digits and a leading zero is refused, so
// "0" gives 0 but "07" gives nullopt.
std::optional<std::int64_t> parse_domestic_id(std::string_view id) {
  if (id.size() >= 2 && id[0] == 'd' && id[1] == '-') {
    auto rest = id.substr(2);
    return parse_digits(rest.substr(0, leading_digits(rest)));
  }
  if (id.size() > 1 && id[0] == '0') return std::nullopt;
  return parse_digits(id);
}

void add_unified_products_procedures(rpc::ProcedureRegistry& registry, const store::CatalogueStore& catalogue,
                                     const store::SettingsStore& settings) {
  registry.query("unifiedProducts.baseProducts", Access::Public, [&catalogue, &settings](const rpc::Call&) {
    // The rate is read once and passed both to active_items and to the answer, so the two use the
    // same value.
    double rate = settings.exchange_rate();
    Value items = Value::array();
    for (const auto& item : catalogue.active_items(rate)) items.push(item_json(item));
    return Value::object({
        {"items", items},
        {"rate", Value(rate)},
        {"auditMode", Value(settings.get_bool(store::setting::kAuditMode, false))},
    });
  });

  registry.query("unifiedProducts.categories", Access::Public, [&catalogue](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& platform : catalogue.platform_subcategories()) {
      Value subcategories = Value::array();
      for (const auto& s : platform.subcategories) {
        Value entry = Value::object({{"subcategory", s.name}});
        put_optional(entry, "labelZh", s.label_zh);
        put_optional(entry, "labelEn", s.label_en);
        put_optional(entry, "labelJa", s.label_ja);
        put_optional(entry, "labelKo", s.label_ko);
        subcategories.push(entry);
      }
      list.push(Value::object({{"platform", platform.platform}, {"subcategories", subcategories}}));
    }
    return list;
  });

  registry.query("unifiedProducts.baseProductDetail", Access::Public,
                 [&catalogue, &settings](const rpc::Call& call) -> Value {
                   // The input here is a bare text, not an object; any other input is an
                   // InputError.
                   auto route_id = call.input.as_text();
                   if (!route_id) throw input::InputError("Expected a product id");
                   auto id = parse_domestic_id(*route_id);
                   auto product = id ? catalogue.product(*id) : std::nullopt;
                   // An unparsable id and an unknown product both answer null.
                   return product ? detail_json(*product, settings.exchange_rate()) : Value(nullptr);
                 });

  registry.query("unifiedProducts.byId", Access::Public, [&catalogue, &settings](const rpc::Call& call) {
    const nlohmann::json* member = call.input.find("id");
    if (!member || !member->is_string()) throw input::InputError("Expected {id: \"a-\" and the item number}");
    std::string_view id = member->get_ref<const std::string&>();
    std::optional<store::SupplierItem> item;
    // The size check rejects a bare "a-"; after the prefix only the leading digits count, so
    // "a-12x" looks up 12, and anything unparsable leaves item empty and answers null.
    if (id.size() > 2 && id.substr(0, 2) == "a-") {
      auto rest = id.substr(2);
      if (auto n = parse_digits(rest.substr(0, leading_digits(rest)))) item = catalogue.supplier_item(*n);
    }
    // rate is sent even when no item matched.
    return Value::object(
        {{"item", item ? supplier_json(*item) : Value(nullptr)}, {"rate", Value(settings.exchange_rate())}});
  });

  // Made from the catalogue and the settings alone: reused until either changes.
  registry.reuse_until_data_changes({"unifiedProducts.baseProducts", "unifiedProducts.categories",
                                     "unifiedProducts.baseProductDetail", "unifiedProducts.byId"});
}

}  // namespace morvik::procedures
