#include "endpoints/endpoints.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;

namespace {
constexpr std::int64_t kMaxProductId = 999'999'999'999'999;
}  // namespace

void add_orders_endpoints(http::Router& router, orders::OrderService& orders,
                          const payments::PaymentRouter& payments, payments::PaymentProvider* wechat,
                          const store::IdempotencyStore& idempotency) {
  // Asks the WeChat provider about an unpaid order now; a payment it reports
  // settles the order exactly as its callback would. Safe to repeat.
  router.add({"POST", "/api/orders/settle-wx", Access::Public, Body::json},
             [&orders, &payments, wechat](const http::Call& call) {
               std::string order_id = call.body.text("orderId", 64);
               auto order = orders.find(order_id);
               if (!order) return HttpResponse::error(404, "订单不存在");
               if (order->payment == shop::PaymentMethod::wechat &&
                   order->status_at(orders.now()) == store::order_status::awaiting_payment && wechat &&
                   wechat->is_paid(order_id)) {
                 payments.payment_confirmed(order_id);
                 order = orders.find(order_id);
               }
               return no_store(HttpResponse::json(200, {{"status", order->status_at(orders.now())}}));
             });

  // Balance check, debit, order and (pool units) delivery at once. Refusals
  // carry `code`, which the purchase form branches on.
  router.add({"POST", "/api/orders/balance", Access::Customer, Body::json},
             [&orders, &idempotency](const http::Call& call) {
               const input::Input& in = call.body;
               orders::Purchase purchase;
               purchase.locale = shop::locale_of(in.optional_text("locale", 8).value_or("zh"));
               purchase.product_id = in.integer("productId", 1, kMaxProductId);
               purchase.quantity = in.integer("num", -1'000'000, 1'000'000);
               purchase.product_type = in.optional_text("subcategory", 128);
               purchase.variant_external_id = in.optional_id("variantExternalId");
               purchase.logical_variant_id = in.optional_id("logicalVariantId");
               // The scope names the customer, so a fresh session token still repeats the same purchase.
               const std::string scope = "/api/orders/balance:" + std::to_string(call.customer().id);
               nlohmann::json request = in.value();
               if (request.is_object()) request.erase("sessionToken");
               return no_store(HttpResponse::json(
                   200, idempotency.once(
                            scope, call.request.header("idempotency-key"), request, [&]() -> nlohmann::json {
                              auto placed = orders.pay_from_balance(call.customer(), purchase);
                              return {{"order_id", placed.order_id}, {"processing", placed.processing}};
                            })));
             });
}

}  // namespace morvik::endpoints
