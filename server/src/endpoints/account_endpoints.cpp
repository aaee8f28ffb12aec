#include "endpoints/account_endpoints.hpp"

#include "endpoints/json_body.hpp"
#include "rpc/input_reader.hpp"

namespace morvik::endpoints {

using http::HttpRequest;
using http::HttpResponse;

void add_account_endpoints(http::Router& router, store::Stores& stores,
                           procedures::RechargeProviders providers) {
  // The recharge page asks this every few seconds while a crypto payment is
  // pending, in case the provider's callback lags: the provider is asked
  // whether the money arrived, and only its word credits the wallet, never
  // the buyer's request. Safe to repeat; a credited recharge stays credited.
  router.post("/api/recharge/settle", [&stores, providers](const HttpRequest& request) {
    auto body = json_body(request);
    auto customer = procedures::signed_in_customer(stores.accounts, body);
    rpc::InputReader in(body);
    std::string order_id = in.text("orderId", 64);
    auto recharge = stores.accounts.recharge(order_id);
    if (!recharge || recharge->customer_id != customer.id) return HttpResponse::error(404, "充值订单不存在");
    bool credited = recharge->credited;
    if (!credited && recharge->pay_method == "nowpayments" && providers.crypto &&
        providers.crypto->is_paid(order_id))
      credited = stores.accounts.settle_recharge(order_id) != store::SettleOutcome::unknown;
    return no_store(HttpResponse::json(200, {{"status", credited ? 1 : 0}}));
  });
}

}  // namespace morvik::endpoints
