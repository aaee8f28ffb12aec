#include "endpoints/endpoints.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;

void add_settings_endpoints(http::Router& router, settings::SettingsService&) {
  // The pool is read afresh on every outbound call, so there is no cached
  // state to drop yet; the console calls this after each save.
  router.add({"POST", "/api/admin/proxy/invalidate", Access::Staff, Body::raw}, [](const http::Call&) {
    return no_store(HttpResponse::json(200, {{"ok", true}}));
  });
}

}  // namespace morvik::endpoints
