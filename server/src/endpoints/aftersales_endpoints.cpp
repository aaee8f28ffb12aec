/*
 * Registers the after-sales console routes (reissue, resend and inbound-mail settings with their
 * event log) and the public webhook through which the mail provider delivers inbound mail. Staff
 * handlers read the JSON body, call AfterSales or InboundMail, and turn AfterSalesError or
 * RuleError into an {ok:false, error} reply carrying the error's status or 400. The webhook is
 * admitted by InboundMail::receive checking the signature headers, and each verdict maps to a
 * fixed HTTP status. Settings replies include the webhook URL built from the origin callback.
 */
#include "aftersales/after_sales.hpp"
#include "aftersales/inbound_mail.hpp"
#include "endpoints/endpoints.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;
using json = nlohmann::json;

namespace {

// The console's error shape. The webhook uses the plain HttpResponse::error instead.
HttpResponse failure(int status, std::string_view message) {
  return no_store(HttpResponse::json(status, {{"ok", false}, {"error", message}}));
}

json config_reply(const aftersales::InboundMail& inbound, const std::function<std::string()>& origin) {
  json config = inbound.config();
  // origin is called for each reply, so the URL follows the current origin.
  config["webhookUrl"] = origin() + aftersales::kInboundMailPath;
  return config;
}

// Both header families the provider has used for the same scheme.
std::string_view header_of(const http::HttpRequest& request, std::string_view name) {
  // An empty svix- value falls back to the webhook- header. If both are missing, receive gets an
  // empty value.
  auto value = request.header(std::string("svix-") + std::string(name));
  return value.empty() ? request.header(std::string("webhook-") + std::string(name)) : value;
}

}  // namespace

void add_aftersales_endpoints(http::Router& router, aftersales::AfterSales& after_sales,
                              aftersales::InboundMail& inbound, std::function<std::string()> origin) {
  // The console makes one key per dialog, so a double click or a retry of
  // the same request answers the first outcome and delivers nothing more.
  router.add({"POST", "/api/admin/reissue", Access::Staff, Body::json},
             [&after_sales](const http::Call& call) {
               const input::Input& in = call.body;
               aftersales::ReissueRequest request;
               request.order_id = in.text("orderId", 64);
               // The count is limited to 1..kMaxReissue.
               request.num = in.integer("num", 1, aftersales::AfterSales::kMaxReissue);
               request.note = in.optional_text("note", 500);
               // An empty note is stored as no note.
               if (request.note && request.note->empty()) request.note.reset();
               request.idempotency_key = in.text("idempotencyKey", 128);
               // Keys shorter than 8 characters are refused before they reach the service.
               if (request.idempotency_key.size() < 8)
                 return failure(400, "idempotencyKey must be at least 8 characters");
               // The operator comes from the signed-in staff member, never from the body.
               request.operator_email = call.staff().email;
               try {
                 auto outcome = after_sales.reissue(request);
                 // A refused reissue answers 409 with its message or a default. "repeated" tells
                 // the console that an earlier request with the same key already produced this
                 // outcome.
                 if (!outcome.ok) return failure(409, outcome.error.value_or("补发失败"));
                 return no_store(HttpResponse::json(200, {{"ok", true}, {"repeated", outcome.repeated}}));
               } catch (const aftersales::AfterSalesError& e) {
                 return failure(e.status(), e.what());
               }
             });

  router.add({"POST", "/api/admin/resend-kami", Access::Staff, Body::json}, [&after_sales](
                                                                                const http::Call& call) {
    try {
      auto mode = after_sales.resend(call.body.text("orderId", 64));
      return no_store(HttpResponse::json(
          200, {{"ok", true}, {"mode", mode == aftersales::ResendMode::reissue ? "reissue" : "original"}}));
    } catch (const aftersales::AfterSalesError& e) {
      return failure(e.status(), e.what());
    }
  });

  router.add({"GET", "/api/admin/resend/config", Access::Staff}, [&inbound, origin](const http::Call&) {
    return no_store(HttpResponse::json(200, config_reply(inbound, origin)));
  });

  router.add({"POST", "/api/admin/resend/config", Access::Staff, Body::json}, [&inbound, origin](
                                                                                  const http::Call& call) {
    const input::Input& in = call.body;
    const json& body = in.value();
    // When rules is absent, an empty array is saved. Invalid rules throw RuleError, which answers
    // 400.
    auto rules = body.find("rules");
    try {
      // If omitted, enabled defaults to false and dryRun to true.
      inbound.save(in.optional_text("signingSecret", 1024), in.optional_boolean("enabled").value_or(false),
                   in.optional_boolean("dryRun").value_or(true),
                   rules != body.end() ? *rules : json::array());
    } catch (const aftersales::RuleError& e) {
      return failure(400, e.what());
    }
    json reply = config_reply(inbound, origin);
    reply["ok"] = true;
    return no_store(HttpResponse::json(200, reply));
  });

  router.add({"GET", "/api/admin/resend/events", Access::Staff}, [&inbound](const http::Call&) {
    // Only the 50 most recent events are returned.
    return no_store(HttpResponse::json(200, {{"events", inbound.recent(50)}}));
  });

  // The mail provider's webhook: admitted by its signature, not by a login.
  router.add(
      {"POST", aftersales::kInboundMailPath, Access::Public, Body::raw}, [&inbound](const http::Call& call) {
        const auto& request = call.request;
        auto receipt = inbound.receive(header_of(request, "id"), header_of(request, "timestamp"),
                                       header_of(request, "signature"), request.body);
        using Verdict = aftersales::InboundMail::Verdict;
        // No configured secret answers 503. Unsigned, badly signed or stale deliveries answer 401,
        // and a replayed delivery id answers 409.
        switch (receipt.verdict) {
          case Verdict::accepted:
            return no_store(HttpResponse::json(200, {{"ok", true}, {"outcome", receipt.outcome.outcome}}));
          case Verdict::not_configured:
            return HttpResponse::error(503, "inbound mail has no signing secret");
          case Verdict::unsigned_delivery:
            return HttpResponse::error(401, "unsigned delivery");
          case Verdict::bad_signature:
            return HttpResponse::error(401, "bad signature");
          case Verdict::stale:
            return HttpResponse::error(401, "timestamp outside the tolerance");
          case Verdict::replayed:
            return HttpResponse::error(409, "delivery already received");
          case Verdict::bad_body:
            break;
        }
        // Reached by bad_body through the break, and by any verdict the switch does not return
        // for.
        return HttpResponse::error(400, "not a mail event");
      });
}

}  // namespace morvik::endpoints
