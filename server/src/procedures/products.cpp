#include <cmath>

#include "procedures/json_fields.hpp"
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

namespace {

// An older product in the service's snake case; its prices are yuan, whose
// cents read the same way.
Value legacy_json(const store::Product& p) {
  Value out = Value::object({{"title", p.title}});
  put_optional(out, "title_en", p.title_en);
  put_optional(out, "content", p.description.zh);
  put_optional(out, "content_en", p.description.en);
  put_optional(out, "pay_type", p.pay_type);
  out.set("num", Value(p.stock));
  out.set("price", Value(shop::decimal(p.price_cents)));
  put_cents(out, "origin_price", p.origin_price_cents);
  return out;
}

// A numeric id input; non-numbers are refused, numbers that are no id answer nothing.
std::optional<std::int64_t> numeric_id(const input::Input& input) {
  auto number = input.as_number();
  if (!number) throw input::InputError("Expected a product id");
  const nlohmann::json& value = input.value();
  if (value.is_number_unsigned() || value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    return n > 0 ? std::optional(n) : std::nullopt;
  }
  double d = *number;
  if (d >= 1 && d < 1e15 && std::floor(d) == d) return static_cast<std::int64_t>(d);
  return std::nullopt;
}

}  // namespace

void add_products_procedures(rpc::ProcedureRegistry& registry, const store::CatalogueStore& catalogue) {
  registry.query("products.byId", Access::Public, [&catalogue](const rpc::Call& call) {
    auto id = numeric_id(call.input);
    auto product = id ? catalogue.product(*id) : std::nullopt;
    if (!product) return Value::object({{"item", Value(nullptr)}});
    if (product->kind == store::ProductKind::Legacy) return Value::object({{"item", legacy_json(*product)}});
    // Orders of the shop's own products name their product through this call too.
    Value item = Value::object({{"title", product->title}});
    put_optional(item, "title_en", product->title_en);
    put_optional(item, "pay_type", product->pay_type);
    return Value::object({{"item", item}});
  });
}

}  // namespace morvik::procedures
