#include "procedures/catalogue_procedures.hpp"

namespace morvik::procedures {

using structured::Value;

namespace {

template <class T>
void put_optional(Value& object, const char* key, const std::optional<T>& value) {
  if (value) object.set(key, Value(*value));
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

}  // namespace

void add_catalogue_procedures(rpc::ProcedureRegistry& registry, store::Stores& stores) {
  registry.query("categories.publicList", [&stores](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& category : stores.catalogue.platform_categories()) list.push(category_json(category));
    return list;
  });

  registry.query("unifiedProducts.baseProducts", [&stores](const rpc::Call&) {
    Value items = Value::array();
    for (const auto& item : stores.catalogue.active_items()) items.push(item_json(item));
    return Value::object({
        {"items", items},
        {"rate", Value(stores.settings.get_number(store::setting::kExchangeRate, 6.7))},
        {"auditMode", Value(stores.settings.get_bool(store::setting::kAuditMode, false))},
    });
  });
}

}  // namespace morvik::procedures
