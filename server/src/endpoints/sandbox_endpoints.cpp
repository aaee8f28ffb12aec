#include "endpoints/sandbox_endpoints.hpp"

#include "channel/structured_value.hpp"
#include "endpoints/json_body.hpp"
#include "rpc/input_reader.hpp"
#include "util/url_codec.hpp"

namespace morvik::endpoints {

using http::HttpRequest;
using http::HttpResponse;

void add_sandbox_endpoints(http::Router& router, store::Stores& stores) {
  router.get("/api/sandbox/mail", [&stores](const HttpRequest& request) {
    auto to = url::query_value(request.query, "to");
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
