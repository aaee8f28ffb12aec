#pragma once

#include "http/router.hpp"
#include "store/stores.hpp"

namespace morvik::endpoints {

// GET /api/public/runtime-config, POST /api/presence, GET /api/app/version
void add_public_endpoints(http::Router& router, store::Stores& stores);

}  // namespace morvik::endpoints
