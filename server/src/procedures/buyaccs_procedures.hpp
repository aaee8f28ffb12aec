// The BuyAccs supplier's settings procedures.
#pragma once

#include "rpc/procedure_registry.hpp"
#include "suppliers/buyaccs.hpp"

namespace morvik::procedures {

// For staff: settings.getBuyaccsConfig, setBuyaccsConfig
void add_buyaccs_procedures(rpc::ProcedureRegistry& registry, suppliers::BuyAccs& buyaccs);

}  // namespace morvik::procedures
