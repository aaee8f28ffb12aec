/*
 * Registers the public catalogue queries and converts store records into storefront JSON. In this
 * JSON, absent optional fields are left out of the object entirely. Prices stored as integer cents
 * go out as decimal numbers divided by 100. Route ids arrive as strings or numbers and are parsed
 * by hand into positive ids of at most 15 digits. Input of the wrong type raises BAD_REQUEST,
 * while a well-formed id that matches nothing answers null. The exchange rate is read from
 * settings on each call that needs it, and falls back to 6.7 when unset.
 */
#include "procedures/catalogue_procedures.hpp"

#include <cmath>

#include "rpc/rpc_error.hpp"

namespace morvik::procedures {

using structured::Value;

namespace {

// Rate used when the exchange-rate setting has no value.
constexpr double kDefaultRate = 6.7;
// Ids beyond this are no ids of ours; it keeps parsing clear of overflow.
constexpr std::size_t kMaxIdDigits = 15;

// Unlike the null fields in the staff views, an absent value here leaves the key out.
template <class T>
void put_optional(Value& object, const char* key, const std::optional<T>& value) {
  if (value) object.set(key, Value(*value));
}

// 1234 cents gives 12.34.
double dollars(std::int64_t cents) {
  return static_cast<double>(cents) / 100.0;
}

void put_cents(Value& object, const char* key, const std::optional<std::int64_t>& cents) {
  if (cents) object.set(key, Value(dollars(*cents)));
}

// With the prefix "label", this writes labelZh, labelEn, labelJa and labelKo, skipping the
// languages that have no text.
void put_labels(Value& object, const char* prefix, const store::LocalisedText& text) {
  std::string p(prefix);
  put_optional(object, (p + "Zh").c_str(), text.zh);
  put_optional(object, (p + "En").c_str(), text.en);
  put_optional(object, (p + "Ja").c_str(), text.ja);
  put_optional(object, (p + "Ko").c_str(), text.ko);
}

// Every malformed storefront input goes through here as a BAD_REQUEST carrying `what` as its
// message.
[[noreturn]] void bad_input(const char* what) {
  throw rpc::RpcError(rpc::ErrorCode::BadRequest, what);
}

Value category_json(const store::PlatformCategory& category) {
  Value out = Value::object({{"code", category.code}, {"icon", category.icon}});
  put_optional(out, "labelZh", category.label_zh);
  put_optional(out, "labelEn", category.label_en);
  put_optional(out, "labelJa", category.label_ja);
  put_optional(out, "labelKo", category.label_ko);
  return out;
}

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

// Sell and origin prices are omitted when unknown, and the sourcing mode goes out by name.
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

// sellPrice is always present, while originPrice may be omitted. The Chinese content uses the bare
// key "content" and the other languages take suffixes.
Value type_json(const store::ProductType& t) {
  Value out = Value::object({{"subcategory", t.subcategory}});
  put_labels(out, "label", t.label);
  out.set("sellPrice", Value(dollars(t.sell_price_cents)));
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

// A product's types are sent under "subcategories". Any kind other than Social is labelled
// "legacy".
Value detail_json(const store::Product& p, double rate) {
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
  out.set("subcategories", types);
  return out;
}

// Legacy products keep snake_case keys, and their stock goes out under "num".
Value legacy_json(const store::Product& p) {
  Value out = Value::object({{"title", p.title}});
  put_optional(out, "title_en", p.title_en);
  put_optional(out, "content", p.description.zh);
  put_optional(out, "content_en", p.description.en);
  put_optional(out, "pay_type", p.pay_type);
  out.set("num", Value(p.stock));
  out.set("price", Value(dollars(p.price_cents)));  // yuan: cents of a yuan read the same way
  put_cents(out, "origin_price", p.origin_price_cents);
  return out;
}

Value supplier_json(const store::SupplierItem& s) {
  Value out = Value::object({{"title", s.title}});
  put_optional(out, "titleEn", s.title_en);
  put_optional(out, "icon", s.icon);
  put_optional(out, "category", s.category);
  put_optional(out, "subcategory", s.subcategory);
  out.set("totalStock", Value(s.total_stock));
  out.set("minPrice", Value(dollars(s.min_price_cents)));
  put_cents(out, "maxPrice", s.max_price_cents);
  out.set("rating", Value(s.rating));
  out.set("rejectRate", Value(s.reject_rate));
  return out;
}

// Rejects empty text, more than 15 characters, or any non-digit. Fifteen nines still fit in int64,
// so the loop cannot overflow. Leading zeros are accepted here: "012" gives 12.
std::optional<std::int64_t> parse_digits(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxIdDigits) return std::nullopt;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Counts the digits at the start of the text: "12abc" gives 2, and "abc" gives 0.
std::size_t leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return n;
}

// A numeric id input; non-numbers are refused, numbers that are no id answer nothing.
std::optional<std::int64_t> numeric_id(const nlohmann::json& input) {
  // Strings, objects and other non-numbers are refused; a number that is no id yields nullopt
  // below.
  if (!input.is_number()) bad_input("Expected a product id");
  if (input.is_number_unsigned() || input.is_number_integer()) {
    auto n = input.get<std::int64_t>();
    // Zero and negative integers answer nothing instead of raising an error.
    return n > 0 ? std::optional(n) : std::nullopt;
  }
  double d = input.get<double>();
  // A whole-valued double from 1 up to just below 1e15 is accepted: 12.0 gives 12, while 12.5 and
  // 0.5 give nullopt.
  if (d >= 1 && d < 1e15 && std::floor(d) == d) return static_cast<std::int64_t>(d);
  return std::nullopt;
}

}  // namespace

// The local part is everything before the first '@', or the whole text when there is no '@'.
std::string mask_buyer_email(std::string_view email) {
  std::string_view local = email.substr(0, email.find('@'));
  // Code points, so a multi-byte first character is kept whole.
  std::size_t points = 0;
  for (unsigned char c : local)
    if ((c & 0xC0) != 0x80) ++points;
  // An empty local part, as in "@example.com", masks to "***" alone.
  if (points == 0) return "***";
  // Longer local parts keep two code points: "alice" has 5 and gives "a***", while "alexander" has
  // 9 and gives "al***".
  std::size_t keep = points >= 6 ? 2 : 1;
  std::size_t end = 0;
  // Stops at the lead byte of code point number keep+1, so `end` is the byte length of the first
  // `keep` code points. With a single code point, the loop runs to the end.
  for (std::size_t seen = 0; end < local.size(); ++end) {
    if ((static_cast<unsigned char>(local[end]) & 0xC0) != 0x80 && seen++ == keep) break;
  }
  return std::string(local.substr(0, end)) + "***";
}

std::optional<std::int64_t> parse_domestic_id(std::string_view id) {
  // After "d-", only the leading digits count: "d-12-x" gives 12. "d-" alone, or "d-x", has no
  // digits and gives nullopt.
  if (id.size() >= 2 && id[0] == 'd' && id[1] == '-') {
    auto rest = id.substr(2);
    return parse_digits(rest.substr(0, leading_digits(rest)));
  }
  // A bare id with a leading zero, such as "012", is refused. A lone "0" still reaches
  // parse_digits.
  if (id.size() > 1 && id[0] == '0') return std::nullopt;
  return parse_digits(id);
}

void add_catalogue_procedures(rpc::ProcedureRegistry& registry, store::Stores& stores) {
  // The rate is read fresh from settings on every call that invokes this lambda, not once at
  // registration.
  auto rate = [&stores] { return stores.settings.get_number(store::setting::kExchangeRate, kDefaultRate); };

  registry.query("categories.publicList", [&stores](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& category : stores.catalogue.platform_categories()) list.push(category_json(category));
    return list;
  });

  registry.query("unifiedProducts.baseProducts", [&stores, rate](const rpc::Call&) {
    double r = rate();
    Value items = Value::array();
    // The active items are listed using this call's rate; audit mode is false when the setting is
    // absent.
    for (const auto& item : stores.catalogue.active_items(r)) items.push(item_json(item));
    return Value::object({
        {"items", items},
        {"rate", Value(r)},
        {"auditMode", Value(stores.settings.get_bool(store::setting::kAuditMode, false))},
    });
  });

  registry.query("unifiedProducts.categories", [&stores](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& platform : stores.catalogue.platform_subcategories()) {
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

  registry.query("unifiedProducts.baseProductDetail", [&stores, rate](const rpc::Call& call) -> Value {
    auto input = call.json();
    // The input must be the route id as a string. A string that does not parse, or a product that
    // is not found, answers null.
    if (!input.is_string()) bad_input("Expected a product id");
    auto id = parse_domestic_id(input.get<std::string>());
    if (!id) return Value(nullptr);
    auto product = stores.catalogue.product(*id);
    return product ? detail_json(*product, rate()) : Value(nullptr);
  });

  registry.query("products.byId", [&stores](const rpc::Call& call) {
    // A missing or unparsable id answers {item: null}, as does an unknown product.
    auto id = numeric_id(call.json());
    auto product = id ? stores.catalogue.product(*id) : std::nullopt;
    if (!product) return Value::object({{"item", Value(nullptr)}});
    if (product->kind == store::ProductKind::Legacy) return Value::object({{"item", legacy_json(*product)}});
    // Orders of the shop's own products name their product through this call too.
    Value item = Value::object({{"title", product->title}});
    put_optional(item, "title_en", product->title_en);
    put_optional(item, "pay_type", product->pay_type);
    return Value::object({{"item", item}});
  });

  registry.query("unifiedProducts.byId", [&stores, rate](const rpc::Call& call) {
    auto input = call.json();
    if (!input.is_object() || !input.contains("id") || !input["id"].is_string())
      bad_input("Expected {id: \"a-\" and the item number}");
    std::string_view id = input["id"].get_ref<const std::string&>();
    std::optional<store::SupplierItem> item;
    // Only ids that start with "a-" followed by at least one character are looked up. Otherwise,
    // and when no item is found, item stays null, but the rate is still returned.
    if (id.size() > 2 && id.substr(0, 2) == "a-") {
      auto rest = id.substr(2);
      if (auto n = parse_digits(rest.substr(0, leading_digits(rest))))
        item = stores.catalogue.supplier_item(*n);
    }
    return Value::object({{"item", item ? supplier_json(*item) : Value(nullptr)}, {"rate", Value(rate())}});
  });

  registry.query("orders.recent", [&stores](const rpc::Call& call) {
    auto input = call.json();
    if (!input.is_number()) bad_input("Expected how many purchases to list");
    double wanted = input.get<double>();
    // Negative numbers and NaN both fail this test and are refused.
    if (!(wanted >= 0)) bad_input("Expected how many purchases to list");
    // Capped at 50 and truncated toward zero: 3.7 lists 3, and 0 lists none.
    auto limit = static_cast<std::int64_t>(std::min(wanted, 50.0));
    Value list = Value::array();
    for (const auto& p : stores.catalogue.recent_purchases(limit)) {
      Value entry = Value::object({{"num", Value(p.quantity)}});
      // A purchase with no email, or an empty one, is sent without the email key.
      if (p.email && !p.email->empty()) entry.set("email", Value(mask_buyer_email(*p.email)));
      Value product = Value::object({{"title", p.title}});
      put_optional(product, "title_en", p.title_en);
      entry.set("product", product);
      list.push(entry);
    }
    return list;
  });
}

}  // namespace morvik::procedures
