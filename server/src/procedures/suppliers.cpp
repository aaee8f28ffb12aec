/*
 * Registers the staff-only suppliers.list query, which answers with every supplier of the category
 * tree as an {id, code, name} object. The tree is held by reference and must outlive the registry.
 */
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

void add_suppliers_procedures(rpc::ProcedureRegistry& registry, const catalogue::CategoryTree& tree) {
  registry.query("suppliers.list", Access::Staff, [&tree](const rpc::Call&) {
    Value list = Value::array();
    for (const auto& supplier : tree.suppliers())
      list.push(
          Value::object({{"id", Value(supplier.id)}, {"code", supplier.code}, {"name", supplier.name}}));
    return list;
  });
}

}  // namespace morvik::procedures
