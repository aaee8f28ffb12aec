// Plain endpoints by exact path and method.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace morvik::http {

using RouteHandler = std::function<HttpResponse(const HttpRequest&)>;

class Router {
 public:
  void get(std::string path, RouteHandler handler) { add("GET", std::move(path), std::move(handler)); }
  void post(std::string path, RouteHandler handler) { add("POST", std::move(path), std::move(handler)); }
  void add(std::string method, std::string path, RouteHandler handler);
  // Every path below `prefix` (which ends in "/"); exact paths win.
  void get_below(std::string prefix, RouteHandler handler) {
    prefixes_[std::move(prefix)] = std::move(handler);
  }

  bool has_path(std::string_view path) const { return routes_.find(path) != routes_.end(); }
  // 404 for an unknown path, 405 (with Allow) for a known path and another method.
  HttpResponse dispatch(const HttpRequest& request) const;

 private:
  std::map<std::string, std::map<std::string, RouteHandler>, std::less<>> routes_;
  std::map<std::string, RouteHandler, std::less<>> prefixes_;  // GET only
};

}  // namespace morvik::http
