#pragma once

#include "http/router.hpp"
#include "procedures/account_procedures.hpp"
#include "store/stores.hpp"

namespace morvik::endpoints {

// POST /api/recharge/settle
void add_account_endpoints(http::Router& router, store::Stores& stores,
                           procedures::RechargeProviders providers);

}  // namespace morvik::endpoints
