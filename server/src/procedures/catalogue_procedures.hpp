#pragma once

#include "rpc/procedure_registry.hpp"
#include "store/stores.hpp"

namespace morvik::procedures {

// categories.publicList, unifiedProducts.baseProducts
void add_catalogue_procedures(rpc::ProcedureRegistry& registry, store::Stores& stores);

}  // namespace morvik::procedures
