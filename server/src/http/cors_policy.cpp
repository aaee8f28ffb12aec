/*
 * Implements cross-origin checks: allows decides per request, preflight answers OPTIONS checks,
 * and decorate adds Vary and the allow-origin header to ordinary answers.
 */
#include "http/cors_policy.hpp"

#include <algorithm>

namespace morvik::http {

bool CorsPolicy::allows(const HttpRequest& request) const {
  std::string_view origin = request.header("origin");
  // A request with no Origin header is never treated as allowed.
  if (origin.empty()) return false;
  if (origin == kAppOrigin) return true;
  // Same origin: the page was served by this service under the Host it used.
  std::string_view host = request.header("host");
  if (!host.empty() && origin.substr(0, 7) == "http://" && origin.substr(7) == host) return true;
  return std::find(extra_.begin(), extra_.end(), origin) != extra_.end();
}

bool CorsPolicy::is_preflight(const HttpRequest& request) const {
  return request.method == "OPTIONS" && !request.header("access-control-request-method").empty();
}

HttpResponse CorsPolicy::preflight(const HttpRequest& request) const {
  if (!allows(request)) return HttpResponse::error(403, "Origin not allowed");
  HttpResponse response;
  response.status = 204;
  decorate(request, response);
  response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  response.set_header("Access-Control-Allow-Headers", "content-type, authorization, idempotency-key");
  response.set_header("Access-Control-Max-Age", "600");
  return response;
}

void CorsPolicy::decorate(const HttpRequest& request, HttpResponse& response) const {
  // Added to what the answer varies by already (static files: Accept-Encoding).
  std::string vary(response.header("Vary"));
  // Vary: Origin is added even when the origin is refused, so a cache keeps separate answers per
  // origin and does not reuse an allowed one for another origin.
  response.set_header("Vary", vary.empty() ? "Origin" : vary + ", Origin");
  if (!allows(request)) return;
  response.set_header("Access-Control-Allow-Origin", std::string(request.header("origin")));
}

}  // namespace morvik::http
