/*
 * Imitates an OAuth provider for sandbox sign-in. A consent page lets the tester pick or type an
 * email, and its form post issues a single-use code bound to the client, redirect URI and PKCE
 * challenge. The token endpoint trades that code, the verifier and the client secret for a bearer
 * token, and the user-info endpoint maps the token back to the email. Codes and tokens are stored
 * only as SHA-256 hashes with expiry times, and expired rows are pruned whenever a new one is
 * written. A mode setting changed through the control route makes the token and user-info
 * endpoints fail or reply with HTML, while the consent pages ignore it.
 */
#include "sandbox/lark/lark_counterpart.hpp"

#include <nlohmann/json.hpp>

#include "http/html_template.hpp"
#include "staff/html_page.hpp"
#include "staff/staff_service.hpp"
#include "staff/token_crypto.hpp"
#include "store/account_store.hpp"
#include "util/url_codec.hpp"

namespace morvik::sandbox::lark {

using http::HttpRequest;
using http::HttpResponse;
using nlohmann::json;
using store::Connection;
namespace crypto = staff::crypto;

namespace {

// Name of the app secret in the secret store; it is drawn on first start and reused.
constexpr const char* kSecretKey = "sandboxLark.appSecret";
constexpr const char* kModeKey = "sandboxLarkMode";
constexpr const char* kTenantKey = "sandbox-tenant";
// Codes last 5 minutes (300000 ms) and tokens 2 hours (7200000 ms).
constexpr std::int64_t kCodeLifetimeMs = 5 * 60 * 1000;
constexpr std::int64_t kTokenLifetimeMs = 2 * 3600 * 1000;

const std::string kAuthorizePath = std::string(kMountPath) + "/open-apis/authen/v1/authorize";

// The authorisation request as the page and its form carry it.
struct Authorization {
  std::string client_id, redirect_uri, state, code_challenge, method;

  // Reads the five fields from query-string syntax, which the GET's URL query and the POST's form
  // body share; a missing field becomes empty.
  static Authorization from(std::string_view query) {
    auto get = [&](std::string_view name) { return url::query_value(query, name).value_or(""); };
    return {get("client_id"), get("redirect_uri"), get("state"), get("code_challenge"),
            get("code_challenge_method")};
  }
  // Accepts only this app's id, an http or https redirect of at most 2048 bytes, a non-empty S256
  // challenge of at most 128 bytes and a state of at most 512 bytes.
  bool valid() const {
    return client_id == kAppId &&
           (redirect_uri.starts_with("http://") || redirect_uri.starts_with("https://")) &&
           redirect_uri.size() <= 2048 && !code_challenge.empty() && code_challenge.size() <= 128 &&
           method == "S256" && state.size() <= 512;
  }
  // Appends the result with ? or &, then the URL-encoded state: /cb?x=1 with code=abc gives
  // /cb?x=1&code=abc&state=<encoded state>.
  std::string back(const std::string& result) const {
    return redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&") + result +
           "&state=" + url::encode_component(state);
  }
};

// The redirect is marked no-store and no-referrer, so the code carried in its Location is neither
// cached nor passed on as a referrer.
HttpResponse redirect(const std::string& location) {
  HttpResponse response;
  response.status = 302;
  response.set_header("Location", location);
  response.set_header("Cache-Control", "no-store");
  response.set_header("Referrer-Policy", "no-referrer");
  return response;
}

// The platform's failures: an OAuth error with a numeric code beside it.
HttpResponse oauth_error(int status, int code, const char* error, const char* description) {
  return HttpResponse::json(status, {{"code", code}, {"error", error}, {"error_description", description}});
}

// Hidden form field with its value HTML-escaped, so the POST gets back what the GET received.
std::string hidden(const char* name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + http::html_escape(value) +
         "\">";
}

}  // namespace

// Keeps the stored app secret and draws a random one only when none is saved, so the secret stays
// the same across runs.
LarkCounterpart::LarkCounterpart(store::Database& db, const store::SecretBox& box, StaffEmails staff_emails)
    : db_(db), settings_(db), staff_emails_(std::move(staff_emails)) {
  store::SecretStore secrets(db, box);
  auto stored = secrets.get(kSecretKey);
  if (!stored) {
    stored = crypto::random_token();
    secrets.put(kSecretKey, *stored);
  }
  app_secret_ = *stored;
}

// Client settings pointing at this counterpart's mount under the given address, with the fixed app
// id and the drawn secret.
outside::lark::LarkApp LarkCounterpart::app(const std::string& own_address) const {
  std::string base = own_address + std::string(kMountPath);
  return outside::lark::LarkApp{base, base, kAppId, app_secret_};
}

void LarkCounterpart::add_routes(http::Router& router) {
  // The platform misbehaving on request: a failure or a reply that is not JSON.
  auto misbehaviour = [this]() -> std::optional<HttpResponse> {
    auto mode = settings_.get(kModeKey);
    if (mode == json("fail")) return oauth_error(500, 20050, "server_error", "the sandbox fails on request");
    // Garbage mode sends an HTML body in place of JSON.
    if (mode == json("garbage")) {
      HttpResponse response;
      response.body = "<html>gateway hiccup</html>";
      response.set_header("Content-Type", "text/html");
      return response;
    }
    return std::nullopt;
  };

  // Consent page: the request's fields ride along as hidden inputs, with one button per staff
  // email and a free-text email field.
  router.add({"GET", kAuthorizePath, access::Access::Public}, [this](const http::Call& call) {
    const HttpRequest& request = call.request;
    auto authorization = Authorization::from(request.query);
    if (!authorization.valid())
      return staff::html_page(400, "飞书 · 授权登录（沙箱）", "<p>授权请求无效。</p>");
    std::string form =
        "<form method=\"post\" action=\"" + kAuthorizePath + "\">" +
        hidden("client_id", authorization.client_id) + hidden("redirect_uri", authorization.redirect_uri) +
        hidden("state", authorization.state) + hidden("code_challenge", authorization.code_challenge) +
        hidden("code_challenge_method", authorization.method);
    std::string page = "<p>应用 <b>" + http::html_escape(authorization.client_id) +
                       "</b> 请求以你的飞书身份登录，并读取你的邮箱。</p>" + form + "<p>以此身份登录：</p>";
    // staff_emails_ is called on each page view, so the list follows current staff.
    for (const std::string& email : staff_emails_())
      page += "<div><button name=\"email\" value=\"" + http::html_escape(email) + "\">" +
              http::html_escape(email) + "</button></div>";
    page +=
        "<p>或其他邮箱：<input name=\"typed_email\" type=\"email\" autocomplete=\"off\"> "
        "<button name=\"decision\" value=\"approve\">授权</button></p>"
        "<p><button name=\"decision\" value=\"deny\">拒绝</button></p></form>";
    return staff::html_page(200, "飞书 · 授权登录（沙箱）", page);
  });

  router.add(
      {"POST", kAuthorizePath, access::Access::Public, http::Body::raw}, [this](const http::Call& call) {
        const HttpRequest& request = call.request;
        // Every field is read again from the form body and revalidated, since the POST cannot rely
        // on a GET having checked it.
        auto authorization = Authorization::from(request.body);
        if (!authorization.valid())
          return staff::html_page(400, "飞书 · 授权登录（沙箱）", "<p>授权请求无效。</p>");
        // Only an explicit deny redirects with access_denied; any other decision, or none, goes on
        // to issue a code.
        if (url::query_value(request.body, "decision") == "deny")
          return redirect(authorization.back("error=access_denied"));
        // A clicked email button wins over the typed field; the result is normalised and must be a
        // valid email.
        std::string email = url::query_value(request.body, "email").value_or("");
        if (email.empty()) email = url::query_value(request.body, "typed_email").value_or("");
        email = store::AccountStore::normalise_email(email);
        if (!store::AccountStore::is_valid_email(email))
          return staff::html_page(400, "飞书 · 授权登录（沙箱）", "<p>请选择或填写一个邮箱。</p>");
        // The raw code goes only into the redirect, while the row keeps its SHA-256 with the
        // client, redirect URI and challenge it must be redeemed with.
        const std::string code = crypto::random_token();
        db_.write([&](Connection& c) {
          const std::int64_t now = store::now_ms();
          c.prepare("DELETE FROM sandbox_lark_codes WHERE expires_at <= ?1").bind(1, now).run();
          c.prepare(
               "INSERT INTO sandbox_lark_codes (code_hash, email, client_id, redirect_uri, code_challenge, "
               "expires_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
              .bind(1, crypto::sha256_hex(code))
              .bind(2, email)
              .bind(3, authorization.client_id)
              .bind(4, authorization.redirect_uri)
              .bind(5, authorization.code_challenge)
              .bind(6, now + kCodeLifetimeMs)
              .run();
        });
        return redirect(authorization.back("code=" + code));
      });

  router.add(
      {"POST", std::string(kMountPath) + "/open-apis/authen/v2/oauth/token", access::Access::Public,
       http::Body::raw},
      [this, misbehaviour](const http::Call& call) {
        const HttpRequest& request = call.request;
        // The mode applies before any parsing, so fail and garbage replies come even for malformed
        // requests.
        if (auto reply = misbehaviour()) return *reply;
        // Parses without throwing; a body that is not a JSON object gets invalid_request.
        auto body = json::parse(request.body, nullptr, false);
        if (!body.is_object()) return oauth_error(400, 20001, "invalid_request", "the body is not JSON");
        auto text = [&](const char* name) {
          auto it = body.find(name);
          return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        if (text("grant_type") != "authorization_code")
          return oauth_error(400, 20002, "unsupported_grant_type", "grant_type must be authorization_code");
        // The client must be this app and send the drawn secret, else 401 invalid_client.
        if (text("client_id") != kAppId || !crypto::same_text(text("client_secret"), app_secret_))
          return oauth_error(401, 20003, "invalid_client", "unknown client or wrong secret");
        // A code is spent by its first use, right or wrong.
        auto email = db_.write([&](Connection& c) -> std::optional<std::string> {
          const std::string hash = crypto::sha256_hex(text("code"));
          auto stmt = c.prepare(
              "SELECT email, client_id, redirect_uri, code_challenge, expires_at FROM sandbox_lark_codes "
              "WHERE code_hash = ?1");
          stmt.bind(1, hash);
          if (!stmt.step()) return std::nullopt;
          // Good only if client_id and redirect_uri match the stored ones, the verifier's PKCE
          // challenge equals the stored challenge and the code has not expired.
          const bool good = stmt.text(1) == text("client_id") && stmt.text(2) == text("redirect_uri") &&
                            stmt.text(3) == crypto::pkce_challenge(text("code_verifier")) &&
                            stmt.integer(4) > store::now_ms();
          std::string found = stmt.text(0);
          c.prepare("DELETE FROM sandbox_lark_codes WHERE code_hash = ?1").bind(1, hash).run();
          if (!good) return std::nullopt;
          return found;
        });
        // Unknown, mismatched, expired and reused codes all share one invalid_grant reply.
        if (!email) return oauth_error(400, 20004, "invalid_grant", "the code is unknown, used or expired");
        // The token is returned once in clear and stored as its hash for two hours; expires_in is
        // 7200 seconds.
        const std::string token = crypto::random_token();
        db_.write([&](Connection& c) {
          const std::int64_t now = store::now_ms();
          c.prepare("DELETE FROM sandbox_lark_tokens WHERE expires_at <= ?1").bind(1, now).run();
          c.prepare("INSERT INTO sandbox_lark_tokens (token_hash, email, expires_at) VALUES (?1, ?2, ?3)")
              .bind(1, crypto::sha256_hex(token))
              .bind(2, *email)
              .bind(3, now + kTokenLifetimeMs)
              .run();
        });
        return HttpResponse::json(200, {{"code", 0},
                                        {"access_token", token},
                                        {"expires_in", kTokenLifetimeMs / 1000},
                                        {"token_type", "Bearer"},
                                        {"scope", outside::lark::kEmailScope}});
      });

  router.add({"GET", std::string(kMountPath) + "/open-apis/authen/v1/user_info", access::Access::Public},
             [this, misbehaviour](const http::Call& call) {
               const HttpRequest& request = call.request;
               if (auto reply = misbehaviour()) return *reply;
               std::string token(staff::bearer_token_of(request.header("authorization")));
               // The token is looked up by its hash and must not have expired.
               auto email = db_.read([&](Connection& c) -> std::optional<std::string> {
                 auto stmt = c.prepare(
                     "SELECT email FROM sandbox_lark_tokens WHERE token_hash = ?1 AND expires_at > ?2");
                 stmt.bind(1, crypto::sha256_hex(token)).bind(2, store::now_ms());
                 if (!stmt.step()) return std::nullopt;
                 return stmt.text(0);
               });
               if (!email) return HttpResponse::json(401, {{"code", 20005}, {"msg", "invalid access token"}});
               const std::string name = email->substr(0, email->find('@'));
               // open_id and union_id hash the email with different prefixes and keep 32 hex
               // characters, so a user gets the same ids on every sign-in.
               return HttpResponse::json(
                   200, {{"code", 0},
                         {"msg", "success"},
                         {"data",
                          {{"name", name},
                           {"en_name", name},
                           {"open_id", "ou_" + crypto::sha256_hex("open:" + *email).substr(0, 32)},
                           {"union_id", "on_" + crypto::sha256_hex("union:" + *email).substr(0, 32)},
                           {"email", *email},
                           {"enterprise_email", ""},
                           {"tenant_key", kTenantKey}}}});
             });

  // Sets the misbehaviour mode; a body that is not an object or lacks mode reads as null and gets
  // 400.
  router.add({"POST", std::string(kMountPath) + "/control", access::Access::Public, http::Body::raw},
             [this](const http::Call& call) {
               const HttpRequest& request = call.request;
               auto body = json::parse(request.body, nullptr, false);
               auto mode = body.is_object() ? body.value("mode", json()) : json();
               if (mode != "normal" && mode != "fail" && mode != "garbage")
                 return HttpResponse::error(400, "mode must be normal, fail or garbage");
               // Stored as a JSON string in settings, where misbehaviour reads it.
               settings_.put(kModeKey, mode);
               return HttpResponse::json(200, {{"mode", mode}});
             });
}

}  // namespace morvik::sandbox::lark
