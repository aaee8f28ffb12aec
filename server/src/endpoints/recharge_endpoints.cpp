#include "endpoints/endpoints.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;

void add_recharge_endpoints(http::Router& router, accounts::AccountService& accounts) {
  // The recharge page asks this every few seconds while a crypto payment is
  // pending, in case the provider's callback lags. Safe to repeat; a
  // credited recharge stays credited.
  router.add({"POST", "/api/recharge/settle", Access::Customer, Body::json},
             [&accounts](const http::Call& call) {
               bool credited = accounts.settle_recharge_now(call.customer(), call.body.text("orderId", 64));
               return no_store(HttpResponse::json(200, {{"status", credited ? 1 : 0}}));
             });
}

}  // namespace morvik::endpoints
