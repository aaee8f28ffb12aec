#include "http/router.hpp"

namespace morvik::http {

void Router::add(std::string method, std::string path, RouteHandler handler) {
  routes_[std::move(path)][std::move(method)] = std::move(handler);
}

HttpResponse Router::dispatch(const HttpRequest& request) const {
  auto route = routes_.find(request.path);
  if (route == routes_.end()) {
    for (const auto& [prefix, handler] : prefixes_) {
      if (!request.path.starts_with(prefix) || request.path.size() == prefix.size()) continue;
      if (request.method == "GET" || request.method == "HEAD") return handler(request);
      HttpResponse response = HttpResponse::error(405, "Method not allowed");
      response.set_header("Allow", "GET");
      return response;
    }
    return HttpResponse::error(404, "Not found");
  }
  std::string method = request.method == "HEAD" ? "GET" : request.method;
  auto handler = route->second.find(method);
  if (handler == route->second.end()) {
    HttpResponse response = HttpResponse::error(405, "Method not allowed");
    std::string allow;
    for (const auto& [name, unused] : route->second) allow += (allow.empty() ? "" : ", ") + name;
    response.set_header("Allow", allow);
    return response;
  }
  return handler->second(request);
}

}  // namespace morvik::http
