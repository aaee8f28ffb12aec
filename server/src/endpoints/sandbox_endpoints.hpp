#pragma once

#include "http/router.hpp"
#include "store/stores.hpp"

namespace morvik::endpoints {

// Sandbox controls: GET /api/sandbox/mail?to=ADDRESS (POST /api/sandbox/pay is
// the order flow's, in orders_endpoints).
// Registered only when the service runs with --sandbox.
void add_sandbox_endpoints(http::Router& router, store::Stores& stores);

}  // namespace morvik::endpoints
