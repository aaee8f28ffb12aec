// The console's supplier endpoints (BuyAccs, NOVPROXY), staff only.
#pragma once

#include "http/router.hpp"
#include "store/database.hpp"
#include "suppliers/buyaccs.hpp"
#include "suppliers/novproxy.hpp"

namespace morvik::endpoints {

// The BuyAccs supplier: GET /api/buyaccs/categories, /balance, /products?...,
// /orders?status=&page=; POST /api/buyaccs/sync {taskIndex}, /settle {id?},
// /order {productId, quantity}; and POST /api/admin/pool/import {target, id,
// text}: pasted credentials into a pool, duplicates left out.
void add_buyaccs_endpoints(http::Router& router, suppliers::BuyAccs& buyaccs, store::Database& db);

// The NOVPROXY account: GET and PATCH /api/novproxy/session, POST
// /api/novproxy/login, GET /api/novproxy/sub-users.
void add_novproxy_endpoints(http::Router& router, suppliers::Novproxy& novproxy);

}  // namespace morvik::endpoints
