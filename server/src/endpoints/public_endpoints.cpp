/*
 * Registers the public routes that buyers' clients call: runtime switches read from the settings
 * store, visitor presence reports written to the presence store, and the published app version
 * manifest. None of them needs a signed-in user.
 */
#include "endpoints/endpoints.hpp"

namespace morvik::endpoints {

using access::Access;
using http::Body;
using http::HttpResponse;

namespace {

store::PresenceReport read_presence(const input::Input& in) {
  store::PresenceReport report;
  report.visitor_id = in.text("visitorId", 128);
  report.email = in.optional_text("email", 254);
  report.path = in.optional_text("path", 2048).value_or("");
  report.lat = in.optional_number("lat", -90, 90);
  report.lng = in.optional_number("lng", -180, 180);
  // Coordinates come as a pair: lat without lng, or lng without lat, is rejected as bad input.
  if (report.lat.has_value() != report.lng.has_value()) throw input::InputError("lat and lng go together");
  report.geo_country = in.optional_text("geoCountry", 8);
  report.place = in.optional_text("place", 512);
  return report;
}

}  // namespace

void add_public_endpoints(http::Router& router, store::Stores& stores) {
  router.add({"GET", "/api/public/runtime-config", Access::Public}, [&stores](const http::Call&) {
    // The switches staff flip in the console reach buyers here at once.
    const auto& settings = stores.settings;
    // ads is the master switch: when it is off, the home and detail flags are false whatever their
    // own settings say. Unset settings default to on, except audit mode, which defaults to off.
    bool ads = settings.get_bool(store::setting::kAdsEnabled, true);
    return no_store(HttpResponse::json(
        200, {{"customerServiceEnabled", settings.get_bool(store::setting::kCustomerServiceEnabled, true)},
              {"auditMode", settings.get_bool(store::setting::kAuditMode, false)},
              {"adsEnabled", ads},
              {"adsHomeEnabled", ads && settings.get_bool(store::setting::kAdsHomeEnabled, true)},
              {"adsDetailEnabled", ads && settings.get_bool(store::setting::kAdsDetailEnabled, true)}}));
  });

  router.add({"POST", "/api/presence", Access::Public, Body::json}, [&stores](const http::Call& call) {
    store::PresenceReport report = read_presence(call.body);
    // The recorded ip is the request's client address, set only when the server has one.
    if (!call.request.client.empty()) report.ip = call.request.client;
    stores.presence.record(report, store::now_ms());
    return HttpResponse::json(200, {{"ok", true}});
  });

  // An unset manifest answers {}: no version published, so clients see no update.
  router.add({"GET", "/api/app/version", Access::Public}, [&stores](const http::Call&) {
    auto manifest = stores.settings.get(store::setting::kAppVersionManifest);
    // A stored manifest that is not an object is also answered with {}.
    return no_store(
        HttpResponse::json(200, manifest && manifest->is_object() ? *manifest : nlohmann::json::object()));
  });
}

}  // namespace morvik::endpoints
