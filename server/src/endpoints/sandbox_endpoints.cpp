/*
 * Registers sandbox routes that stand in for outside services. One is a payment confirmation that
 * runs the payment router's settlement. One draws a QR image of the sandbox WeChat payment link
 * for an order. The last lists the mails the mail store has recorded as sent to one address.
 */
#include "channel/structured_value.hpp"
#include "endpoints/endpoints.hpp"
#include "payments/qr_svg.hpp"
#include "payments/sandbox_providers.hpp"
#include "util/url_codec.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;

void add_sandbox_endpoints(http::Router& router, store::Stores& stores,
                           const payments::PaymentRouter& payments) {
  // Plays the provider's payment callback: the same settlement a real
  // confirmation reaches. Unknown and expired references change nothing; a
  // repeated confirmation is acknowledged and changes nothing either.
  router.add({"POST", "/api/sandbox/pay", Access::Public, Body::json}, [&payments](const http::Call& call) {
    // Each Settlement value maps to its own reply; unknown breaks out of the switch to the 404
    // below.
    switch (payments.payment_confirmed(call.body.text("orderId", 128))) {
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

  router.add({"GET", "/api/sandbox/wx-qr", Access::Public}, [](const http::Call& call) {
    auto reference = url::query_value(call.request.query, "order");
    // The order reference must be 1 to 128 characters.
    if (!reference || reference->empty() || reference->size() > 128)
      return HttpResponse::error(400, "order is required");
    auto svg = payments::qr_svg(payments::SandboxWechatPay::payment_link(*reference));
    // qr_svg can yield nothing, which is reported as a 500.
    if (!svg) return HttpResponse::error(500, "cannot draw the code");
    HttpResponse response;
    response.body = std::move(*svg);
    response.set_header("Content-Type", "image/svg+xml");
    // Unlike the other replies here, the image may be cached for an hour.
    response.set_header("Cache-Control", "public, max-age=3600");
    return response;
  });

  router.add({"GET", "/api/sandbox/mail", Access::Public}, [&stores](const http::Call& call) {
    auto to = url::query_value(call.request.query, "to");
    // to must be 1 to 254 characters; each mail's timestamp is sent as an ISO date.
    if (!to || to->empty()) return HttpResponse::error(400, "to is required");
    if (to->size() > 254) return HttpResponse::error(400, "to must be text of at most 254 characters");
    auto list = nlohmann::json::array();
    for (const auto& mail : stores.mail.sent_to(*to))
      list.push_back({{"to", mail.to},
                      {"subject", mail.subject},
                      {"text", mail.text},
                      {"createdAt", structured::format_iso_date(mail.created_at)}});
    return no_store(HttpResponse::json(200, list));
  });
}

}  // namespace morvik::endpoints
