// The plain endpoints' route table: each route says its method and path (or
// path prefix), who may call it and what its body is. Dispatch checks all of
// that before the handler runs: 404 and 405 (with Allow), 415 for a JSON
// body not declared as JSON, 400 for one that does not parse, 401 for a
// caller the access level does not let in.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "access/gate.hpp"
#include "http/message.hpp"
#include "input/input.hpp"

namespace morvik::http {

enum class Body {
  none,  // GET, or nothing read
  json,  // POST with a JSON body, declared as application/json; handed over parsed
  raw,   // POST whose handler reads the bytes itself (uploads, form posts)
};

struct Route {
  std::string method;  // "GET" (HEAD too) or "POST"
  std::string path;    // exact, or with `prefix` every path below it (ending in "/")
  access::Access access;
  Body body = Body::none;
  bool prefix = false;
};

// What a handler gets: the request, its JSON body read through the one
// reader (an empty object for other bodies) and the admitted caller.
struct Call {
  const HttpRequest& request;
  const input::Input& body;
  const access::Caller& caller;

  const shop::Customer& customer() const;
  const shop::StaffMember& staff() const;
};

using RouteHandler = std::function<HttpResponse(const Call&)>;

class Router {
 public:
  explicit Router(const access::Gate& gate) : gate_(gate) {}

  void add(Route route, RouteHandler handler);
  // Every route, in the order added.
  std::vector<Route> routes() const;

  HttpResponse dispatch(const HttpRequest& request) const;
  // Runs the route's checks and handler for a request it matches; for
  // callers that pick the route themselves (tests of the table).
  HttpResponse run(const Route& route, const RouteHandler& handler, const HttpRequest& request) const;

 private:
  struct Entry {
    Route route;
    RouteHandler handler;
  };
  const access::Gate& gate_;
  std::vector<Entry> entries_;
};

}  // namespace morvik::http
