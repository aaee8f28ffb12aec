#include "procedures/json_fields.hpp"
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

void add_categories_procedures(rpc::ProcedureRegistry& registry, const store::CatalogueStore& catalogue) {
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
}

}  // namespace morvik::procedures
