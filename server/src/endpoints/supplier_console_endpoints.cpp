/*
 * Registers the staff console's supplier routes: the BuyAccs catalogue, balance, sync, orders and
 * purchases, a pool import that writes pasted credentials into the database, and the NOVPROXY
 * session and login. GET handlers read query parameters through query_text and query_page, which
 * throw input errors for bad values. Supplier calls whose JSON body carries ok and error go
 * through reply, which picks the status from that body. The pool import does its lookup and its
 * insert inside one db.write call.
 */
#include "endpoints/supplier_console_endpoints.hpp"

#include "endpoints/endpoints.hpp"
#include "suppliers/stock_pool.hpp"
#include "util/url_codec.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;
using nlohmann::json;

namespace {

// Limits for one pool import: characters of pasted text, and lines after splitting.
constexpr std::size_t kPoolTextMax = 2'000'000;
constexpr std::size_t kPoolLinesMax = 20'000;

// Absent and empty parameters both mean not given; a value longer than max throws, so a 10-digit
// page is refused rather than cut short.
std::optional<std::string> query_text(const http::HttpRequest& request, const char* name, std::size_t max) {
  auto value = url::query_value(request.query, name);
  if (!value || value->empty()) return std::nullopt;
  if (value->size() > max) throw input::InputError(std::string(name) + " is too long");
  return value;
}

// page defaults to 1 and allows only digits, so "-2" and "1.5" throw; the 9-character cap keeps
// stoll in range, and "0" becomes page 1.
std::int64_t query_page(const http::HttpRequest& request) {
  auto value = query_text(request, "page", 9);
  if (!value) return 1;
  for (char c : *value)
    if (c < '0' || c > '9') throw input::InputError("page must be a whole number");
  return std::max<std::int64_t>(1, std::stoll(*value));
}

// Replies that carry `error` on failure are sent with a failing status.
HttpResponse reply(const json& body) {
  // Only an explicit "ok": false together with an error gives a 502; {"error": "x"} without ok is
  // still sent as 200.
  const bool failed = body.contains("error") && body.value("ok", true) == false;
  return no_store(HttpResponse::json(failed ? 502 : 200, body));
}

}  // namespace

void add_buyaccs_endpoints(http::Router& router, suppliers::BuyAccs& buyaccs, store::Database& db) {
  router.add({"GET", "/api/buyaccs/categories", Access::Staff}, [&buyaccs](const http::Call&) {
    return no_store(HttpResponse::json(200, buyaccs.categories()));
  });

  router.add({"GET", "/api/buyaccs/balance", Access::Staff},
             [&buyaccs](const http::Call&) { return no_store(HttpResponse::json(200, buyaccs.balance())); });

  router.add({"GET", "/api/buyaccs/products", Access::Staff}, [&buyaccs](const http::Call& call) {
    suppliers::ProductQuery query;
    query.page = query_page(call.request);
    query.search = query_text(call.request, "search", 200);
    query.category = query_text(call.request, "category", 100);
    query.subcategory = query_text(call.request, "subcategory", 100);
    // These flags are on only for exactly "1"; the one-character cap makes a longer value such as
    // "true" throw.
    query.only_off = query_text(call.request, "onlyOff", 1) == "1";
    query.only_stock = query_text(call.request, "onlyStock", 1) == "1";
    // sort must be one of six field:direction pairs; any other value gets a 400.
    if (auto sort = query_text(call.request, "sort", 32)) {
      static const std::vector<std::string> kSorts = {"price:asc",        "price:desc",    "reject_rate:asc",
                                                      "reject_rate:desc", "synced_at:asc", "synced_at:desc"};
      if (std::find(kSorts.begin(), kSorts.end(), *sort) == kSorts.end())
        return HttpResponse::error(400, "sort is price, reject_rate or synced_at with :asc or :desc");
      query.sort = sort;
    }
    return no_store(HttpResponse::json(200, buyaccs.products(query)));
  });

  router.add({"POST", "/api/buyaccs/sync", Access::Staff, Body::json}, [&buyaccs](const http::Call& call) {
    // taskIndex is 0 to 100,000 and defaults to 0.
    const auto index = call.body.optional_integer("taskIndex", 0, 100'000).value_or(0);
    return reply(buyaccs.sync(index));
  });

  router.add({"GET", "/api/buyaccs/orders", Access::Staff}, [&buyaccs](const http::Call& call) {
    auto status = query_text(call.request, "status", 16);
    // "all" means no status filter, the same as leaving status out.
    if (status == "all") status.reset();
    if (status && *status != "pending" && *status != "paid" && *status != "delivered" && *status != "failed")
      return HttpResponse::error(400, "status is all, pending, paid, delivered or failed");
    return no_store(HttpResponse::json(200, buyaccs.orders(status, query_page(call.request))));
  });

  router.add({"POST", "/api/buyaccs/settle", Access::Staff, Body::json}, [&buyaccs](const http::Call& call) {
    // id may be left out and is then passed on as absent.
    return reply(buyaccs.settle(call.body.optional_integer("id", 1, 1'000'000'000'000)));
  });

  router.add({"POST", "/api/buyaccs/order", Access::Staff, Body::json}, [&buyaccs](const http::Call& call) {
    const auto item = call.body.integer("productId", 1, 1'000'000'000'000);
    // A purchase is 1 to 1000 units of one product.
    const auto quantity = call.body.integer("quantity", 1, 1000);
    return reply(buyaccs.purchase(item, quantity));
  });

  // Staff paste credentials into a pool: {target: "variant" | "buyaccs", id, text}.
  router.add({"POST", "/api/admin/pool/import", Access::Staff, Body::json}, [&db](const http::Call& call) {
    const std::string target = call.body.text("target", 16);
    if (target != "variant" && target != "buyaccs")
      return HttpResponse::error(400, "target is variant or buyaccs");
    const auto id = call.body.integer("id", 1, 1'000'000'000'000);
    // Missing text is read as empty; the line count is checked before any database work.
    const std::string text = call.body.optional_text("text", kPoolTextMax).value_or("");
    auto lines = suppliers::split_lines(text);
    if (lines.size() > kPoolLinesMax)
      return HttpResponse::error(400, "一次最多导入 " + std::to_string(kPoolLinesMax) + " 行");
    // Finding the pool and adding the lines happen in one write; nullopt means the target has no
    // pool and becomes the 404.
    auto result = db.write([&](store::Connection& c) -> std::optional<suppliers::PoolAddition> {
      auto pool = suppliers::pool_of(c, target, id);
      if (!pool) return std::nullopt;
      return suppliers::add_lines_to_pool(c, *pool, lines);
    });
    if (!result) return HttpResponse::error(404, "找不到该款式的库存池(直连款式没有库存池)");
    return no_store(HttpResponse::json(200, {{"ok", true},
                                             {"added", result->added},
                                             {"duplicates", result->duplicates},
                                             {"blank", result->blank}}));
  });
}

void add_novproxy_endpoints(http::Router& router, suppliers::Novproxy& novproxy) {
  router.add({"GET", "/api/novproxy/session", Access::Staff}, [&novproxy](const http::Call&) {
    return no_store(HttpResponse::json(200, novproxy.session()));
  });

  router.add({"PATCH", "/api/novproxy/session", Access::Staff, Body::json},
             [&novproxy](const http::Call& call) {
               // thresholdMb must be a number from 0 to 1,000,000.
               novproxy.set_threshold_mb(call.body.number("thresholdMb", 0, 1'000'000));
               return no_store(HttpResponse::json(200, {{"ok", true}}));
             });

  router.add({"POST", "/api/novproxy/login", Access::Staff, Body::json}, [&novproxy](const http::Call& call) {
    const std::string username = call.body.text("username", 200);
    const std::string password = call.body.text("password", 200);
    // Login and sub-user refresh go through reply, so a supplier-side failure comes back as a 502.
    return reply(novproxy.login(username, password));
  });

  router.add({"GET", "/api/novproxy/sub-users", Access::Staff},
             [&novproxy](const http::Call&) { return reply(novproxy.refresh_sub_users()); });
}

}  // namespace morvik::endpoints
