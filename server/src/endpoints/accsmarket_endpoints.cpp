/*
 * Registers the staff console's routes for the AccsMarket supplier service, each requiring
 * Access::Staff. Every handler reads and bounds its inputs from the query string or JSON body,
 * answers 400 when a required id is absent or malformed, and forwards to the matching method of
 * the one service captured by reference, so that service must outlive the router. Most service
 * results pass through reply() with their own status and body. The login route instead answers
 * with an event stream whose closure writes progress, error and result events.
 */
#include <charconv>

#include "endpoints/endpoints.hpp"
#include "util/url_codec.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;
using nlohmann::json;

namespace {

// Fifteen nines, the most a 15-character decimal can hold, so this bound and the length check in
// id_of agree.
constexpr std::int64_t kMaxId = 999'999'999'999'999;

// Keeps the service's status code and JSON body unchanged and only adds no-store.
HttpResponse reply(const suppliers::Reply& r) {
  return no_store(HttpResponse::json(r.status, r.body));
}

// Returns a positive id or nullopt. The 15-character limit is checked before parsing, so
// from_chars cannot overflow int64. Trailing text (end short of the string's end), zero and
// negatives are refused: "42" gives 42, "42x", "0" and "-5" give nullopt.
std::optional<std::int64_t> id_of(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 15) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value < 1 || value > kMaxId)
    return std::nullopt;
  return value;
}

std::optional<std::int64_t> query_id(const http::Call& call, std::string_view name) {
  return id_of(url::query_value(call.request.query, name));
}

std::optional<std::int64_t> body_id(const http::Call& call, std::string_view name) {
  return id_of(call.body.optional_id(name));
}

}  // namespace

void add_accsmarket_endpoints(http::Router& router, suppliers::AccsMarketService& service) {
  auto& s = service;
  const auto staff = Access::Staff;

  router.add({"GET", "/api/accsmarket/status", staff},
             [&s](const http::Call&) { return no_store(HttpResponse::json(200, s.status())); });
  router.add({"GET", "/api/accsmarket/products", staff},
             [&s](const http::Call&) { return no_store(HttpResponse::json(200, s.products())); });
  router.add({"GET", "/api/accsmarket/orders", staff},
             [&s](const http::Call&) { return no_store(HttpResponse::json(200, s.orders())); });

  // The login's stages as an event stream; it goes on when the console leaves.
  router.add({"POST", "/api/accsmarket/login", staff, Body::json}, [&s](const http::Call& call) {
    // Copied into the stream closure below rather than referred to through the call.
    const std::string email = call.body.text("email", 254);
    const auto password = call.body.optional_text("password", 256);
    HttpResponse response;
    response.set_header("Content-Type", "text/event-stream; charset=utf-8");
    response.set_header("Cache-Control", "no-store");
    // Each write reports whether the event went out. After the first failed write, open stays
    // false and no more events are written, but s.login still runs to its end.
    response.stream = [&s, email, password](http::ChunkWriter& writer) {
      bool open = true;
      auto result = s.login(email, password, [&](const std::string& step, const std::string& phase) {
        if (open) open = writer.write_event("progress", {{"step", step}, {"phase", phase}});
      });
      // A failed login that carries an error message gets an extra "error" event, sent before the
      // final "result" event.
      if (open && !result.value("success", false) && result.contains("error"))
        writer.write_event("error", {{"message", result["error"]}});
      if (open) writer.write_event("result", result);
    };
    return response;
  });

  router.add({"DELETE", "/api/accsmarket/accounts", staff}, [&s](const http::Call& call) {
    auto id = query_id(call, "id");
    if (!id) return HttpResponse::error(400, "id is required");
    // 404 when the service reports no account with this id; the id itself was already validated.
    if (!s.delete_account(*id)) return HttpResponse::error(404, "没有这个账号");
    return no_store(HttpResponse::json(200, {{"success", true}}));
  });

  router.add({"POST", "/api/accsmarket/refresh-balance", staff, Body::json},
             [&s](const http::Call& call) { return reply(s.refresh_balance(call.body.text("email", 254))); });

  router.add({"POST", "/api/accsmarket/recharge", staff, Body::json}, [&s](const http::Call& call) {
    // sumUsd is limited to 0..10000 and paymentSystem to 8 characters; what they mean is left to
    // the service.
    return reply(s.recharge(call.body.text("email", 254), call.body.number("sumUsd", 0, 10000),
                            call.body.text("paymentSystem", 8)));
  });
  router.add({"GET", "/api/accsmarket/recharge/status", staff}, [&s](const http::Call& call) {
    auto id = query_id(call, "id");
    if (!id) return HttpResponse::error(400, "id is required");
    return reply(s.recharge_status(*id));
  });

  router.add({"POST", "/api/accsmarket/sync", staff, Body::none}, [&s](const http::Call& call) {
    // A reset is asked for only when the query's reset is exactly "1"; any other value, or none,
    // starts a sync without one.
    return reply(s.start_sync(url::query_value(call.request.query, "reset").value_or("") == "1"));
  });
  router.add({"GET", "/api/accsmarket/sync", staff},
             [&s](const http::Call&) { return no_store(HttpResponse::json(200, s.sync_progress())); });

  router.add({"GET", "/api/accsmarket/products/partners", staff}, [&s](const http::Call& call) {
    auto id = query_id(call, "productId");
    if (!id) return HttpResponse::error(400, "productId is required");
    // GET serves the service's cached partners, while the POST below asks for a fresh lookup of
    // the same product.
    return reply(s.cached_partners(*id));
  });
  // The console's fresh lookup; the storefront's POST of the same path stays public.
  router.add({"POST", "/api/accsmarket/products/partners", staff, Body::json}, [&s](const http::Call& call) {
    auto id = body_id(call, "productId");
    if (!id) return HttpResponse::error(400, "productId is required");
    return reply(s.refresh_partners(*id));
  });

  // The console's quick order; the storefront's order of the same path stays public.
  router.add({"POST", "/api/accsmarket/order", staff, Body::json}, [&s](const http::Call& call) {
    suppliers::OrderRequest request;
    auto id = body_id(call, "productId");
    // productId is checked first, then quantity (1..9999), email and paymentSystem are read, and a
    // missing partnerId answers 400 only after those reads.
    if (!id) return HttpResponse::error(400, "productId is required");
    request.item_id = *id;
    request.quantity = call.body.integer("quantity", 1, 9999);
    request.email = call.body.text("email", 254);
    request.payment_system = call.body.text("paymentSystem", 8);
    auto partner = call.body.optional_id("partnerId");
    if (!partner) return HttpResponse::error(400, "partnerId is required");
    request.partner_id = *partner;
    return reply(s.place_order(request));
  });

  router.add({"GET", "/api/accsmarket/payment-info", staff}, [&s](const http::Call& call) {
    auto id = url::query_value(call.request.query, "paymentId");
    // paymentId is kept as text of 1 to 64 characters and is not parsed as a numeric id.
    if (!id || id->empty() || id->size() > 64) return HttpResponse::error(400, "paymentId is required");
    return reply(s.payment_info(*id));
  });
  router.add({"GET", "/api/accsmarket/payment-estimate", staff}, [&s](const http::Call& call) {
    auto id = url::query_value(call.request.query, "paymentId");
    if (!id || id->empty() || id->size() > 64) return HttpResponse::error(400, "paymentId is required");
    return reply(s.payment_estimate(*id));
  });
  router.add({"POST", "/api/accsmarket/redeliver", staff, Body::json}, [&s](const http::Call& call) {
    auto id = body_id(call, "id");
    if (!id) return HttpResponse::error(400, "id is required");
    return reply(s.redeliver(*id));
  });
  router.add({"POST", "/api/accsmarket/reconcile", staff, Body::none},
             [&s](const http::Call&) { return reply(s.reconcile()); });
}

}  // namespace morvik::endpoints
