#include "http/router.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "transport/refusals.hpp"

namespace morvik::http {

namespace {

// "application/json", whatever the case and parameters ("; charset=utf-8").
bool declares_json(std::string_view content_type) {
  std::string_view media = content_type.substr(0, content_type.find(';'));
  while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
  constexpr std::string_view json = "application/json";
  return media.size() == json.size() &&
         std::equal(media.begin(), media.end(), json.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

const shop::Customer& Call::customer() const {
  if (!caller.customer) throw std::logic_error(request.path + " is not routed customer-only");
  return *caller.customer;
}

const shop::StaffMember& Call::staff() const {
  if (!caller.staff) throw std::logic_error(request.path + " is not routed staff-only");
  return *caller.staff;
}

void Router::add(Route route, RouteHandler handler) {
  if (route.prefix && !route.path.ends_with('/')) throw std::logic_error("a prefix ends in /: " + route.path);
  // A path may have one public route and one staff route beside it: the
  // storefront and the console share a few supplier paths.
  for (const auto& entry : entries_)
    if (entry.route.path == route.path && entry.route.method == route.method &&
        (entry.route.access == route.access ||
         (entry.route.access != access::Access::Staff && route.access != access::Access::Staff)))
      throw std::logic_error("route added twice: " + route.method + " " + route.path);
  entries_.push_back({std::move(route), std::move(handler)});
}

std::vector<Route> Router::routes() const {
  std::vector<Route> list;
  for (const auto& entry : entries_) list.push_back(entry.route);
  return list;
}

HttpResponse Router::dispatch(const HttpRequest& request) const {
  const std::string method = request.method == "HEAD" ? "GET" : request.method;
  // Exact paths win over prefixes.
  std::vector<const Entry*> matches;
  for (const auto& entry : entries_)
    if (!entry.route.prefix && entry.route.path == request.path) matches.push_back(&entry);
  if (matches.empty())
    for (const auto& entry : entries_)
      if (entry.route.prefix && request.path.starts_with(entry.route.path) &&
          request.path.size() > entry.route.path.size())
        matches.push_back(&entry);
  if (matches.empty()) return HttpResponse::error(404, "Not found");
  // A request that carries a bearer token takes the staff route of a shared
  // path (and the gate then admits only staff); every other one the public route.
  const bool bearer = !request.header("authorization").empty();
  const Entry* chosen = nullptr;
  for (const Entry* entry : matches) {
    if (entry->route.method != method) continue;
    if (!chosen || (entry->route.access == access::Access::Staff) == bearer) chosen = entry;
  }
  if (chosen) return run(chosen->route, chosen->handler, request);
  HttpResponse response = HttpResponse::error(405, "Method not allowed");
  std::vector<std::string> allowed;
  for (const Entry* entry : matches) allowed.push_back(entry->route.method);
  std::sort(allowed.begin(), allowed.end());
  allowed.erase(std::unique(allowed.begin(), allowed.end()), allowed.end());
  std::string allow;
  for (const auto& name : allowed) allow += (allow.empty() ? "" : ", ") + name;
  response.set_header("Allow", allow);
  return response;
}

HttpResponse Router::run(const Route& route, const RouteHandler& handler, const HttpRequest& request) const {
  nlohmann::json body;
  try {
    if (route.body == Body::json) {
      // A page of another origin can post text/plain without asking first;
      // a JSON body must say it is one.
      if (!declares_json(request.header("content-type")))
        return HttpResponse::error(415, "Content-Type must be application/json");
      body = input::parse_json(request.body);
    }
    const input::Input reader(body);
    const access::Caller caller = gate_.admit(route.access, reader, request.header("authorization"));
    return handler(Call{request, reader, caller});
  } catch (const shop::Refusal& refusal) {
    return transport::http_error(refusal);
  } catch (const input::InputError& error) {
    return transport::http_error(error, input::Input(body));
  }
}

}  // namespace morvik::http
