/*
 * Registers the supplier order routes and their sandbox payment page. An order request is checked,
 * handed to InstantSupplier::create, and answered with a payment URL built from the request's own
 * Host header. That URL opens a page rendered from the supplier_pay_page template. The page's
 * confirm form posts back, which calls the payment router's payment_confirmed and redirects to the
 * page again.
 */
#include <cctype>

#include "endpoints/endpoints.hpp"
#include "http/html_template.hpp"
#include "shop/money.hpp"
#include "util/url_codec.hpp"

namespace morvik::resources {
extern const std::string_view supplier_pay_page;  // resources/supplier_pay.html
}

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;

namespace {

constexpr std::int64_t kMaxProductId = 999'999'999'999'999;
constexpr const char* kUnknownOrderPage =
    "<!doctype html><meta charset=\"utf-8\"><p>订单不存在 / Unknown order</p>";

// The address this request reached the service at, for links handed back to
// the same client. Only plain host names and addresses are taken.
std::optional<std::string> request_origin(const http::HttpRequest& request) {
  std::string_view host = request.header("host");
  if (host.empty() || host.size() > 255) return std::nullopt;
  // Only letters, digits, dots, hyphens, colons and brackets pass, so shop.local:8080 or [::1]:80
  // is accepted and a host with a slash or a space is refused; the scheme is always http.
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return std::nullopt;
  return "http://" + std::string(host);
}

std::string supplier_page(const store::SupplierOrder& order) {
  // paid is true only for a delivered order; the template gets both flags so it shows exactly one
  // of its two states.
  const bool paid = order.status == "delivered";
  return http::render_html(
      resources::supplier_pay_page,
      {{"order", order.order_id},
       {"item", order.title},
       {"quantity", std::to_string(order.quantity)},
       {"amount", shop::decimal_text(order.amount_cents)},
       {"paymentSystem", orders::InstantSupplier::payment_system_label(order.payment_system)},
       {"email", order.email}},
      {{"paid", paid}, {"unpaid", !paid}});
}

}  // namespace

void add_supplier_endpoints(http::Router& router, orders::InstantSupplier* instant) {
  // The sandbox's supplier offers are the catalogue's own supplier stock, so
  // there is nothing to fetch; a real supplier integration refreshes here.
  router.add({"POST", "/api/accsmarket/products/partners", Access::Public, Body::json},
             [](const http::Call& call) {
               // Only checks that productId is present; nothing is fetched or refreshed.
               if (!call.body.value().is_object() || !call.body.optional_id("productId"))
                 return HttpResponse::error(400, "productId is required");
               return no_store(HttpResponse::json(200, {{"ok", true}}));
             });

  router.add({"POST", "/api/accsmarket/order", Access::Public, Body::json},
             [instant](const http::Call& call) {
               // Without an InstantSupplier the route still exists but answers 503.
               if (!instant) return HttpResponse::error(503, "供应商暂不可用,请稍后再试");
               const input::Input& in = call.body;
               orders::InstantOrderRequest request;
               request.item_id = in.integer("productId", 1, kMaxProductId);
               request.quantity = in.integer("quantity", -1'000'000, 1'000'000);
               request.email = in.text("email", 254);
               request.payment_system = in.text("paymentSystem", 16);
               request.locale = shop::locale_of(in.optional_text("locale", 8).value_or("zh"));
               auto origin = request_origin(call.request);
               // The Host header is checked before create, so a bad header creates no order.
               if (!origin) return HttpResponse::error(400, "Host header is missing or malformed");
               auto order = instant->create(request);
               return no_store(HttpResponse::json(
                   200, {{"orderId", order.order_id},
                         {"paymentUrl", *origin + "/api/sandbox/supplier/pay?order=" + order.order_id}}));
             });
}

void add_supplier_sandbox_endpoints(http::Router& router, orders::InstantSupplier& instant,
                                    const payments::PaymentRouter& payments) {
  router.add({"GET", "/api/sandbox/supplier/pay", Access::Public}, [&instant](const http::Call& call) {
    auto order_id = url::query_value(call.request.query, "order");
    // Order ids over 64 characters are not looked up and get the unknown-order page.
    auto order = order_id && order_id->size() <= 64 ? instant.find(*order_id) : std::nullopt;
    if (!order) return http::html_page(404, kUnknownOrderPage);
    return http::html_page(200, supplier_page(*order));
  });

  // The page's confirm button (a form post), then back to the page.
  router.add({"POST", "/api/sandbox/supplier/pay", Access::Public, Body::raw},
             [&instant, &payments](const http::Call& call) {
               // The form body is parsed the same way as a query string.
               auto order_id = url::query_value(call.request.body, "order");
               auto order = order_id && order_id->size() <= 64 ? instant.find(*order_id) : std::nullopt;
               if (!order) return http::html_page(404, kUnknownOrderPage);
               // The page reached by the redirect shows paid or unpaid from the order's stored
               // status.
               payments.payment_confirmed(order->order_id);
               HttpResponse response;
               // A 303 makes the browser fetch the page with GET, so reloading it does not post
               // the form again.
               response.status = 303;
               response.set_header("Location", "/api/sandbox/supplier/pay?order=" + order->order_id);
               return response;
             });
}

}  // namespace morvik::endpoints
