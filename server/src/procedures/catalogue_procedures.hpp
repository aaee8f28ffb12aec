#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rpc/procedure_registry.hpp"
#include "store/stores.hpp"

namespace morvik::procedures {

// categories.publicList, unifiedProducts.baseProducts, unifiedProducts.categories,
// unifiedProducts.baseProductDetail, unifiedProducts.byId, products.byId, orders.recent
void add_catalogue_procedures(rpc::ProcedureRegistry& registry, store::Stores& stores);

// The ticker shows who bought without telling who: the first character(s) of
// the local part and "***" ("al***"); nothing of the domain.
std::string mask_buyer_email(std::string_view email);

// The shop's own product id in a route id: "d-12" (leading digits after the
// prefix count) or "12" (exact decimal, no leading zeros); nullopt otherwise.
std::optional<std::int64_t> parse_domestic_id(std::string_view route_id);

}  // namespace morvik::procedures
