#include "endpoints/orders_endpoints.hpp"

#include <cmath>

#include "endpoints/json_body.hpp"
#include "orders/order_texts.hpp"
#include "payments/qr_svg.hpp"
#include "payments/sandbox_providers.hpp"
#include "rpc/input_reader.hpp"
#include "util/url_codec.hpp"

namespace morvik::endpoints {

using http::HttpRequest;
using http::HttpResponse;

namespace {

constexpr std::int64_t kMaxProductId = 999'999'999'999'999;

// The failure the purchase forms read: a status, `code` to branch on and
// `error` for the buyer.
HttpResponse refusal(int status, std::string_view code, std::string_view message) {
  return HttpResponse::json(status, {{"code", code}, {"error", message}});
}

int http_status(const std::string& code) {
  if (code == orders::error_code::unauthorized) return 401;
  if (code == orders::error_code::insufficient_balance) return 402;
  if (code == orders::error_code::not_found) return 404;
  if (code == orders::error_code::out_of_stock) return 409;
  if (code == orders::error_code::unavailable) return 503;
  return 400;
}

std::optional<std::string> optional_id(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_string() && !it->get_ref<const std::string&>().empty() &&
      it->get_ref<const std::string&>().size() <= 128)
    return it->get<std::string>();
  if (it->is_number_integer()) return it->dump();
  throw rpc::RpcError(rpc::ErrorCode::BadRequest, std::string(name) + " must be an id");
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string dollars(std::int64_t cents) {
  std::string fraction = std::to_string(cents % 100);
  return std::to_string(cents / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
}

// The address this request reached the service at, for links handed back to
// the same client. Only plain host names and addresses are taken.
std::optional<std::string> request_origin(const HttpRequest& request) {
  std::string_view host = request.header("host");
  if (host.empty() || host.size() > 255) return std::nullopt;
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return std::nullopt;
  return "http://" + std::string(host);
}

HttpResponse html(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.set_header("Content-Type", "text/html; charset=utf-8");
  response.set_header("Cache-Control", "no-store");
  return response;
}

std::string supplier_page(const store::SupplierOrder& order) {
  bool paid = order.status == "delivered";
  std::string rows =
      "<tr><th>订单号 / Order</th><td id=\"order\">" + html_escape(order.order_id) + "</td></tr>" +
      "<tr><th>商品 / Item</th><td>" + html_escape(order.title) + " × " + std::to_string(order.quantity) +
      "</td></tr>" + "<tr><th>金额 / Amount</th><td>$" + dollars(order.amount_cents) + " · " +
      html_escape(orders::InstantSupplier::payment_system_label(order.payment_system)) + "</td></tr>" +
      "<tr><th>收货邮箱 / Email</th><td>" + html_escape(order.email) + "</td></tr>";
  std::string action =
      paid ? "<p class=\"done\" id=\"status\">✅ 已支付,账号已发送至收货邮箱 / Paid — the accounts were sent "
             "to your email</p>"
           : "<form method=\"post\" action=\"/api/sandbox/supplier/pay\"><input type=\"hidden\" "
             "name=\"order\" value=\"" +
                 html_escape(order.order_id) +
                 "\"><button type=\"submit\" id=\"confirm\">确认支付 / Confirm payment</button></form>"
                 "<p class=\"hint\">沙盒供应商:不会产生真实扣款 / Sandbox supplier: no money moves</p>";
  return "<!doctype html><html lang=\"zh\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width,initial-scale=1\"><title>AccsMarket · 沙盒支付</title><style>"
         "body{font-family:system-ui,sans-serif;background:#f4f6f8;margin:0;padding:32px 16px;color:#17221d}"
         "main{max-width:440px;margin:auto;background:#fff;border-radius:16px;padding:24px;"
         "box-shadow:0 4px 24px rgba(0,0,0,.08)}h1{font-size:20px;margin:0 0 16px}table{width:100%;"
         "border-collapse:collapse}th,td{text-align:left;padding:8px 0;border-bottom:1px solid #eef0f2;"
         "font-size:14px}th{color:#667;font-weight:500;width:40%}button{margin-top:20px;width:100%;padding:"
         "12px;"
         "border:0;border-radius:10px;background:#16a34a;color:#fff;font-size:16px;cursor:pointer}"
         ".done{margin-top:20px;color:#15803d;font-weight:600}.hint{color:#889;font-size:12px}</style></head>"
         "<body><main><h1>AccsMarket 支付 / Payment</h1><table>" +
         rows + "</table>" + action + "</main></body></html>";
}

}  // namespace

void add_orders_endpoints(http::Router& router, const OrdersEndpointParts& parts) {
  // Asks the WeChat provider about an unpaid order now; a payment it reports
  // settles the order exactly as its callback would. Safe to repeat.
  router.post("/api/orders/settle-wx", [parts](const HttpRequest& request) {
    rpc::InputReader in(json_body(request));
    std::string order_id = in.text("orderId", 64);
    auto order = parts.orders.find(order_id);
    if (!order) return HttpResponse::error(404, "订单不存在");
    if (order->payment == orders::kWechatPayment && order->status_at(parts.orders.now()) == 0 &&
        parts.wechat && parts.wechat->is_paid(order_id)) {
      parts.payments.payment_confirmed(order_id);
      order = parts.orders.find(order_id);
    }
    return no_store(HttpResponse::json(200, {{"status", order->status_at(parts.orders.now())}}));
  });

  router.post("/api/orders/balance", [parts](const HttpRequest& request) {
    std::string token;
    orders::Purchase purchase;
    try {
      auto body = json_body(request);
      rpc::InputReader in(body);
      token = in.optional_text("sessionToken", 256).value_or("");
      purchase.locale = std::string(orders::known_locale(in.optional_text("locale", 8).value_or("zh")));
      purchase.product_id = in.integer("productId", 1, kMaxProductId);
      purchase.num = in.integer("num", -1'000'000, 1'000'000);
      purchase.subcategory = in.optional_text("subcategory", 128);
      purchase.variant_external_id = optional_id(body, "variantExternalId");
      purchase.logical_variant_id = optional_id(body, "logicalVariantId");
    } catch (const rpc::RpcError& e) {
      return refusal(400, orders::error_code::invalid, e.message());
    }
    try {
      auto placed = parts.orders.pay_from_balance(token, purchase);
      return no_store(
          HttpResponse::json(200, {{"order_id", placed.order_id}, {"processing", placed.processing}}));
    } catch (const orders::OrderError& e) {
      return refusal(http_status(e.code()), e.code(), e.what());
    }
  });

  // The sandbox's supplier offers are the catalogue's own supplier stock, so
  // there is nothing to fetch; a real supplier integration refreshes here.
  router.post("/api/accsmarket/products/partners", [](const HttpRequest& request) {
    auto body = json_body(request);
    if (!body.is_object() || !optional_id(body, "productId"))
      return HttpResponse::error(400, "productId is required");
    return no_store(HttpResponse::json(200, {{"ok", true}}));
  });

  router.post("/api/accsmarket/order", [parts](const HttpRequest& request) {
    if (!parts.instant) return HttpResponse::error(503, "供应商暂不可用,请稍后再试");
    rpc::InputReader in(json_body(request));
    orders::InstantOrderRequest order_request;
    order_request.item_id = in.integer("productId", 1, kMaxProductId);
    order_request.quantity = in.integer("quantity", -1'000'000, 1'000'000);
    order_request.email = in.text("email", 254);
    order_request.payment_system = in.text("paymentSystem", 16);
    auto origin = request_origin(request);
    if (!origin) return HttpResponse::error(400, "Host header is missing or malformed");
    try {
      auto order = parts.instant->create(order_request);
      return no_store(HttpResponse::json(
          200, {{"orderId", order.order_id},
                {"paymentUrl", *origin + "/api/sandbox/supplier/pay?order=" + order.order_id}}));
    } catch (const orders::OrderError& e) {
      return HttpResponse::error(http_status(e.code()), e.what());
    }
  });
}

void add_orders_sandbox_endpoints(http::Router& router, const OrdersEndpointParts& parts) {
  // Plays the provider's payment callback: the same settlement a real
  // confirmation reaches. Unknown and expired references change nothing; a
  // repeated confirmation is acknowledged and changes nothing either.
  router.post("/api/sandbox/pay", [parts](const HttpRequest& request) {
    rpc::InputReader in(json_body(request));
    switch (parts.payments.payment_confirmed(in.text("orderId", 128))) {
      case payments::Settlement::settled:
        return HttpResponse::json(200, {{"ok", true}});
      case payments::Settlement::already_settled:
        return HttpResponse::json(200, {{"ok", true}, {"alreadySettled", true}});
      case payments::Settlement::expired:
        return HttpResponse::error(409, "the order has timed out");
      case payments::Settlement::unknown:
        break;
    }
    return HttpResponse::error(404, "unknown order");
  });

  router.get("/api/sandbox/wx-qr", [](const HttpRequest& request) {
    auto reference = url::query_value(request.query, "order");
    if (!reference || reference->empty() || reference->size() > 128)
      return HttpResponse::error(400, "order is required");
    auto svg = payments::qr_svg(payments::SandboxWechatPay::payment_link(*reference));
    if (!svg) return HttpResponse::error(500, "cannot draw the code");
    HttpResponse response;
    response.body = std::move(*svg);
    response.set_header("Content-Type", "image/svg+xml");
    response.set_header("Cache-Control", "public, max-age=3600");
    return response;
  });

  router.get("/api/sandbox/supplier/pay", [parts](const HttpRequest& request) {
    auto order_id = url::query_value(request.query, "order");
    auto order =
        parts.instant && order_id && order_id->size() <= 64 ? parts.instant->find(*order_id) : std::nullopt;
    if (!order) return html(404, "<!doctype html><meta charset=\"utf-8\"><p>订单不存在 / Unknown order</p>");
    return html(200, supplier_page(*order));
  });

  // The page's confirm button (a form post), then back to the page.
  router.post("/api/sandbox/supplier/pay", [parts](const HttpRequest& request) {
    auto order_id = url::query_value(request.body, "order");
    auto order =
        parts.instant && order_id && order_id->size() <= 64 ? parts.instant->find(*order_id) : std::nullopt;
    if (!order) return html(404, "<!doctype html><meta charset=\"utf-8\"><p>订单不存在 / Unknown order</p>");
    parts.payments.payment_confirmed(order->order_id);
    HttpResponse response;
    response.status = 303;
    response.set_header("Location", "/api/sandbox/supplier/pay?order=" + order->order_id);
    return response;
  });
}

}  // namespace morvik::endpoints
