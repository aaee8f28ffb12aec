/*
 * Emulates the proxy provider's API for the sandbox. It offers a captcha endpoint, a login that
 * trades a solved captcha plus the main account's credentials for a bearer token, and
 * token-checked account and sub-user listings, with control routes for tests. Captchas, tokens and
 * sub-users are database rows, and the mode and pending captcha misses are settings, so each
 * request sees changes made through the control route at once. The constructor fixes the password
 * and seeds the sub-users before add_routes wires the handlers that read them.
 */
#include "sandbox/novproxy/novproxy_counterpart.hpp"

#include <nlohmann/json.hpp>

#include "staff/token_crypto.hpp"
#include "store/settings_store.hpp"
#include "util/url_codec.hpp"

namespace morvik::sandbox::novproxy {

using http::HttpResponse;
using nlohmann::json;
using store::Connection;

namespace {

// Secret-store key under which the main account's password is kept across restarts.
constexpr const char* kPasswordSecret = "sandboxNovproxy.password";
// Settings key read on every guarded request; a missing or non-string value counts as "normal".
constexpr const char* kModeKey = "sandbox_novproxy_mode";
// Settings key holding how many upcoming login attempts must fail the captcha check; login reads
// and decrements it directly in the settings table.
constexpr const char* kMissesKey = "sandbox_novproxy_captcha_misses";
const std::string kApi = std::string(kMountPath) + "/api/v1";

// One row of the initial sub-user seed; `traffic_gb` is the remaining traffic that /sub-users
// reports and /account sums.
struct SeedSubUser {
  const char* username;
  const char* cate;
  double traffic_gb;
};
// Inserted only into an empty table, so the seed values hold on a fresh database. The control
// route changes traffic later.
const std::vector<SeedSubUser> kSubUsers = {
    {"morvik_dyn_01", "动态住宅 10GB", 7.482},
    {"morvik_dyn_02", "动态住宅 5GB", 0.05},
    {"morvik_dyn_03", "动态住宅 1GB", 0.913},
};

// Every answer goes out as HTTP 200, and success or failure lives in the body's "code" (0 for ok).
// Even a refused token is code 401 inside a 200 response.
HttpResponse answer(std::int64_t code, const std::string& msg, const json& data = nullptr) {
  json body = {{"code", code}, {"msg", msg}};
  // A null `data` leaves the key out entirely rather than sending "data": null.
  if (!data.is_null()) body["data"] = data;
  return HttpResponse::json(200, body);
}

// Draws the four-character code as plain SVG text over a fixed background and a diagonal line. The
// captcha route embeds it in a data URL.
std::string captcha_svg(const std::string& code) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\"><rect width=\"120\" "
         "height=\"40\" fill=\"#eef\"/><line x1=\"4\" y1=\"30\" x2=\"116\" y2=\"8\" stroke=\"#99a\"/><text "
         "x=\"14\" "
         "y=\"28\" font-size=\"22\" font-family=\"monospace\">" +
         code + "</text></svg>";
}

}  // namespace

// Reuses the stored password when there is one, so restarts keep the credentials that GET /control
// reports. Otherwise it draws "np-" plus 16 token characters and stores them.
NovproxyCounterpart::NovproxyCounterpart(store::Database& db, store::SecretStore& secrets) : db_(db) {
  auto stored = secrets.get(kPasswordSecret);
  if (!stored) {
    stored = "np-" + staff::crypto::random_token().substr(0, 16);
    secrets.put(kPasswordSecret, *stored);
  }
  password_ = *stored;
  // Seeding is skipped as soon as any sub-user row exists, so rows added or changed through the
  // control route survive restarts. Each seeded sub-user gets its own random "sp" password.
  db_.write([](Connection& c) {
    auto count = c.prepare("SELECT COUNT(*) FROM sandbox_novproxy_sub_users");
    count.step();
    if (count.integer(0) > 0) return;
    for (const auto& user : kSubUsers)
      c.prepare(
           "INSERT INTO sandbox_novproxy_sub_users (username, password, cate, traffic_gb) VALUES (?1, ?2, "
           "?3, ?4)")
          .bind(1, user.username)
          .bind(2, "sp" + staff::crypto::random_token().substr(0, 10))
          .bind(3, user.cate)
          .bind(4, user.traffic_gb)
          .run();
  });
}

void NovproxyCounterpart::add_routes(http::Router& router) {
  using access::Access;
  // Wraps a handler so the test-selected mode applies before it runs. "fail" answers 503,
  // "garbage" answers 200 with a body that is not complete JSON, and anything else runs the
  // handler. The control routes are not wrapped, so a test can always switch back.
  auto guarded = [this](auto handler) {
    return [this, handler](const http::Call& call) -> HttpResponse {
      store::SettingsStore settings(db_);
      auto mode = settings.get(kModeKey);
      const std::string name = mode && mode->is_string() ? mode->get<std::string>() : "normal";
      if (name == "fail") return HttpResponse::error(503, "Service Unavailable");
      if (name == "garbage") {
        HttpResponse response;
        response.status = 200;
        response.body = "{\"status\":\"maintenance\"";
        return response;
      }
      return handler(call);
    };
  };
  // The bearer token, when it is one this counterpart handed out.
  auto signed_in = [this](const http::Call& call) {
    // Only the exact "Bearer " prefix counts. The rest of the header must match a stored token
    // row, and rows last until expireTokens deletes them all.
    std::string_view header = call.request.header("authorization");
    if (!header.starts_with("Bearer ")) return false;
    std::string token(header.substr(7));
    return db_.read([&](Connection& c) {
      auto row = c.prepare("SELECT 1 FROM sandbox_novproxy_tokens WHERE token = ?1");
      row.bind(1, token);
      return row.step();
    });
  };

  router.add(
      {"GET", kApi + "/captcha", Access::Public}, guarded([this](const http::Call&) {
        // Each captcha gets a fresh 16-character id, which the client sends back with its answer
        // at login.
        const std::string id = staff::crypto::random_token().substr(0, 16);
        std::string code;
        const std::string token = staff::crypto::random_token();
        // The alphabet has 31 characters. Each of the four characters comes from two token
        // characters read as a hexadecimal byte, modulo 31. For example "ff" gives 255 % 31 = 7,
        // which is 'H'.
        constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
        for (int i = 0; i < 4; ++i)
          code += kAlphabet[static_cast<std::size_t>(
                                std::stoi(token.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16)) %
                            kAlphabet.size()];
        // Stored with its creation time. Only login removes a captcha, when its id is presented.
        db_.write([&](Connection& c) {
          c.prepare("INSERT INTO sandbox_novproxy_captchas (id, answer, created_at) VALUES (?1, ?2, ?3)")
              .bind(1, id)
              .bind(2, code)
              .bind(3, store::now_ms())
              .run();
        });
        // The SVG is percent-encoded so it can sit inside a data: URL in the JSON.
        return answer(0, "ok",
                      {{"captcha_id", id},
                       {"image", "data:image/svg+xml;utf8," + url::encode_component(captcha_svg(code))}});
      }));

  router.add(
      {"POST", kApi + "/login", Access::Public, http::Body::json}, guarded([this](const http::Call& call) {
        // Missing or non-string fields read as empty strings, so a malformed body fails the
        // captcha check instead of throwing.
        const json& body = call.body.value();
        auto text = [&](const char* name) {
          return body.is_object() && body.contains(name) && body[name].is_string()
                     ? body[name].get<std::string>()
                     : std::string();
        };
        const std::string id = text("captcha_id"), given = text("captcha");
        // The captcha lookup, its deletion and the miss counter run in one db_.write call. A
        // captcha therefore works for a single attempt, right or wrong.
        return db_.write([&](Connection& c) -> HttpResponse {
          auto row = c.prepare("SELECT answer FROM sandbox_novproxy_captchas WHERE id = ?1");
          row.bind(1, id);
          const bool found = row.step();
          const std::string expected = found ? row.text(0) : "";
          c.prepare("DELETE FROM sandbox_novproxy_captchas WHERE id = ?1").bind(1, id).run();
          auto misses_row = c.prepare("SELECT value FROM settings WHERE key = ?1");
          misses_row.bind(1, kMissesKey);
          // Each login attempt consumes one pending miss while any remain, whether or not the
          // captcha was found. With captchaMisses 2, the next two logins get 1001 even with the
          // right answer, and the third is judged normally.
          std::int64_t misses = misses_row.step() ? std::stoll(misses_row.text(0)) : 0;
          if (misses > 0)
            c.prepare("UPDATE settings SET value = ?2 WHERE key = ?1")
                .bind(1, kMissesKey)
                .bind(2, std::to_string(misses - 1))
                .run();
          // The given text is upper-cased character by character before comparing, so "h7kq"
          // matches "H7KQ". Unequal lengths fail before std::equal runs, and an unknown id fails
          // as well.
          if (!found || misses > 0 || given.size() != expected.size() ||
              !std::equal(given.begin(), given.end(), expected.begin(),
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
            return answer(1001, "captcha error");
          // Credentials are only checked once the captcha passes, so a bad captcha hides whether
          // the password was right.
          if (text("username") != kUsername || text("password") != password_)
            return answer(1002, "username or password is incorrect");
          // A new token row for every successful login; earlier tokens remain valid.
          const std::string token = staff::crypto::random_token();
          c.prepare("INSERT INTO sandbox_novproxy_tokens (token, created_at) VALUES (?1, ?2)")
              .bind(1, token)
              .bind(2, store::now_ms())
              .run();
          return answer(0, "ok", {{"token", token}});
        });
      }));

  // Total traffic is the sub-users' sum plus a fixed 20 GB, and the balance is fixed. With the
  // seed this gives 7.482 + 0.05 + 0.913 + 20 = 28.445.
  router.add(
      {"GET", kApi + "/account", Access::Public}, guarded([this, signed_in](const http::Call& call) {
        if (!signed_in(call)) return answer(401, "token invalid");
        return db_.read([](Connection& c) {
          auto row =
              c.prepare("SELECT COALESCE(SUM(traffic_gb), 0), COUNT(*) FROM sandbox_novproxy_sub_users");
          row.step();
          return answer(
              0, "ok",
              {{"traffic_gb", row.real(0) + 20.0}, {"balance", 36.5}, {"sub_user_count", row.integer(1)}});
        });
      }));

  // Lists sub-users sorted by username, passwords included, as the client expects them.
  router.add({"GET", kApi + "/sub-users", Access::Public}, guarded([this, signed_in](const http::Call& call) {
               if (!signed_in(call)) return answer(401, "token invalid");
               return db_.read([](Connection& c) {
                 json list = json::array();
                 auto rows = c.prepare(
                     "SELECT username, password, cate, traffic_gb FROM sandbox_novproxy_sub_users ORDER BY "
                     "username");
                 while (rows.step())
                   list.push_back({{"username", rows.text(0)},
                                   {"password", rows.text(1)},
                                   {"cate", rows.text(2)},
                                   {"traffic_gb", rows.real(3)}});
                 return answer(0, "ok", {{"list", list}});
               });
             }));

  // Tests read the main account's credentials here; the route is not subject to the mode.
  router.add({"GET", std::string(kMountPath) + "/control", Access::Public}, [this](const http::Call&) {
    return HttpResponse::json(200, {{"username", kUsername}, {"password", password_}});
  });

  router.add(
      {"POST", std::string(kMountPath) + "/control", Access::Public, http::Body::json},
      [this](const http::Call& call) {
        const input::Input& in = call.body;
        store::SettingsStore settings(db_);
        // Each control field is applied independently, so one call may set several. An invalid
        // mode answers 400 before anything later is applied.
        if (auto mode = in.optional_text("mode", 16)) {
          if (*mode != "normal" && *mode != "fail" && *mode != "garbage")
            return HttpResponse::error(400, "mode is normal, fail or garbage");
          settings.put(kModeKey, *mode);
        }
        // Accepted from 0 to 100; 0 clears pending misses.
        if (auto misses = in.optional_integer("captchaMisses", 0, 100)) settings.put(kMissesKey, *misses);
        if (in.optional_boolean("expireTokens").value_or(false))
          db_.write([](Connection& c) { c.exec("DELETE FROM sandbox_novproxy_tokens"); });
        // An upsert on username. A new sub-user gets a random password and the fixed category,
        // while an existing one keeps both and only has traffic_gb replaced.
        if (auto name = in.optional_text("subUser", 64)) {
          const double traffic = in.number("trafficGb", 0, 100000);
          db_.write([&](Connection& c) {
            c.prepare(
                 "INSERT INTO sandbox_novproxy_sub_users (username, password, cate, traffic_gb) VALUES (?1, "
                 "?2, "
                 "'动态住宅', ?3) ON CONFLICT (username) DO UPDATE SET traffic_gb = excluded.traffic_gb")
                .bind(1, *name)
                .bind(2, "sp" + staff::crypto::random_token().substr(0, 10))
                .bind(3, traffic)
                .run();
          });
        }
        return HttpResponse::json(200, {{"ok", true}});
      });
}

}  // namespace morvik::sandbox::novproxy
