/*
 * Registers the staff console's HTTP routes and turns StaffService and LarkSignIn outcomes into
 * responses. Password and e-mail-code sign-in, code sending and the Lark token poll answer in
 * no-store JSON with Chinese messages. The Lark login and hand-off routes answer a browser window
 * with a redirect or a small HTML page. Request members are length-bounded and trimmed here;
 * throttling, membership and sessions are left to the services.
 */
#include "staff/staff_endpoints.hpp"

#include <functional>
#include <vector>

#include "endpoints/endpoints.hpp"
#include "http/html_template.hpp"
#include "staff/html_page.hpp"
#include "store/account_store.hpp"
#include "util/url_codec.hpp"

namespace morvik::staff {

using access::Access;
using http::Body;
using http::HttpRequest;
using http::HttpResponse;

namespace {

constexpr std::string_view kMissingPassword = "请输入账号和密码";
constexpr std::string_view kMissingCode = "请输入邮箱和验证码";
constexpr std::string_view kMissingEmail = "请输入管理员邮箱";
constexpr std::string_view kInvalidEmail = "邮箱格式不正确";
constexpr std::string_view kWrongPassword = "账号或密码错误";
constexpr std::string_view kWrongCode = "验证码错误，请重新输入";
constexpr std::string_view kInvalidCode = "验证码无效或已过期，请重新获取";
constexpr std::string_view kPasswordThrottled = "尝试过于频繁，请 {sec} 秒后再试";
constexpr std::string_view kCodeTooSoon = "请求过于频繁，请 {sec} 秒后再试";
constexpr std::string_view kCodeTooBusy = "当前请求过多，请稍后再试";
constexpr std::string_view kCodeSendFailed = "验证码发送失败，请稍后再试";
constexpr std::string_view kLarkStateMissing = "缺少 state";
constexpr std::string_view kLarkExpired = "飞书登录已失效，请重试";

// Passwords past this are refused unread: hashing them buys nothing.
constexpr std::size_t kPasswordBytesMax = 4096;
constexpr std::size_t kEmailBytesMax = 320;

// Replaces the first {sec}. For example, kCodeTooSoon with 42 reads "请求过于频繁，请 42 秒后再试".
std::string with_seconds(std::string_view text, std::int64_t seconds) {
  std::string out(text);
  out.replace(out.find("{sec}"), 5, std::to_string(seconds));
  return out;
}

HttpResponse fail(int status, std::string_view message) {
  return endpoints::no_store(HttpResponse::error(status, message));
}

// Sends 429 with the wait also in Retry-After, so clients can back off without reading the
// message.
HttpResponse too_many(std::string_view message, std::int64_t seconds) {
  HttpResponse response = fail(429, message);
  response.set_header("Retry-After", std::to_string(seconds));
  return response;
}

// A member that must be text when present; absent and null read as empty.
std::string text_member(const input::Input& body, std::string_view name, std::size_t max_length) {
  return body.optional_text(name, max_length).value_or("");
}

std::string trimmed(std::string text) {
  const char* blanks = " \t\r\n";
  text.erase(0, text.find_first_not_of(blanks));
  text.erase(text.find_last_not_of(blanks) + 1);
  return text;
}

HttpResponse signed_in(const SignIn& result) {
  return endpoints::no_store(HttpResponse::json(200, {{"token", result.token}, {"email", result.email}}));
}

HttpResponse login(StaffService& staff, const http::Call& call) {
  const input::Input& body = call.body;
  // Any code member, whatever its value, selects the code path, even when a password is sent too.
  const bool by_code = body.find("code") != nullptr;
  if (by_code) {
    std::string email = trimmed(text_member(body, "email", kEmailBytesMax));
    std::string code = trimmed(text_member(body, "code", 64));
    if (email.empty() || code.empty()) return fail(400, kMissingCode);
    // The address shape is checked before the service is asked, so malformed input gets 400 rather
    // than 401.
    if (!store::AccountStore::is_valid_email(store::AccountStore::normalise_email(email)))
      return fail(400, kInvalidEmail);
    SignIn result = staff.login_with_code(email, code);
    if (result.outcome == SignIn::ok) return signed_in(result);
    // A wrong code and an invalid or expired one get different messages, both with 401.
    return fail(401, result.outcome == SignIn::wrong ? kWrongCode : kInvalidCode);
  }
  // The console's account field holds the member's e-mail address.
  std::string account = trimmed(text_member(body, "username", kEmailBytesMax));
  if (account.empty()) account = trimmed(text_member(body, "email", kEmailBytesMax));
  // The password is not trimmed, so surrounding spaces stay part of it.
  std::string password = text_member(body, "password", kPasswordBytesMax);
  if (account.empty() || password.empty()) return fail(400, kMissingPassword);
  SignIn result = staff.login_with_password(account, password, call.request.client);
  switch (result.outcome) {
    case SignIn::ok:
      return signed_in(result);
    case SignIn::throttled:
      return too_many(with_seconds(kPasswordThrottled, result.wait_seconds), result.wait_seconds);
    // Every other outcome gets the same message, so an unknown account looks just like a wrong
    // password.
    default:
      return fail(401, kWrongPassword);
  }
}

HttpResponse send_code(StaffService& staff, const http::Call& call) {
  const input::Input& body = call.body;
  std::string email = trimmed(text_member(body, "email", kEmailBytesMax));
  // The locale is passed on unchecked apart from its length limit of 16.
  std::string locale = text_member(body, "locale", 16);
  if (email.empty()) return fail(400, kMissingEmail);
  if (!store::AccountStore::is_valid_email(store::AccountStore::normalise_email(email)))
    return fail(400, kInvalidEmail);
  // The same answer whether or not the address is a member's.
  CodeRequest result = staff.send_code(email, locale, call.request.client);
  switch (result.outcome) {
    case CodeRequest::sent:
      return endpoints::no_store(HttpResponse::json(200, {{"ok", true}}));
    case CodeRequest::too_soon:
      return too_many(with_seconds(kCodeTooSoon, result.wait_seconds), result.wait_seconds);
    case CodeRequest::too_busy:
      // Here the text carries no seconds, but Retry-After still gives the wait.
      return too_many(kCodeTooBusy, result.wait_seconds);
    case CodeRequest::send_failed:
      break;
  }
  // Only send_failed reaches this point, and it is answered with 500.
  return fail(500, kCodeSendFailed);
}

HttpResponse lark_login(LarkSignIn& lark, const HttpRequest& request) {
  auto callback = url::query_value(request.query, "callbackUrl");
  // A missing callbackUrl becomes an empty string, which start refuses as a bad callback.
  auto start = lark.start(callback.value_or(""), request.client);
  switch (start.outcome) {
    case LarkSignIn::Start::redirect: {
      HttpResponse response;
      // Lark's authorisation URL carries our state, so the redirect is kept out of caches and
      // Referer headers.
      response.status = 302;
      response.set_header("Location", start.location);
      response.set_header("Cache-Control", "no-store");
      response.set_header("Referrer-Policy", "no-referrer");
      return response;
    }
    case LarkSignIn::Start::bad_callback:
      return html_page(400, "飞书登录失败", "<p>登录链接无效，请回到后台重新发起飞书登录。</p>");
    case LarkSignIn::Start::not_configured:
      return html_page(503, "飞书登录失败", "<p>飞书登录未配置，请使用账号密码或邮箱验证码登录。</p>");
    case LarkSignIn::Start::too_busy:
      break;
  }
  return html_page(429, "飞书登录失败", "<p>请求过于频繁，请稍后再试。</p>");
}

HttpResponse lark_handoff(LarkSignIn& lark, const HttpRequest& request) {
  auto state = url::query_value(request.query, "state").value_or("");
  auto code = url::query_value(request.query, "code").value_or("");
  // Absent parameters become empty strings; hand_off treats an empty code or a non-empty error as
  // a cancellation.
  auto error = url::query_value(request.query, "error").value_or("");
  auto result = lark.hand_off(state, code, error);
  switch (result.outcome) {
    case LarkSignIn::HandOff::signed_in:
      return html_page(200, "飞书登录成功", "<p>已登录后台，可以关闭此窗口。</p>");
    case LarkSignIn::HandOff::unknown_state:
      return html_page(400, "飞书登录已失效", "<p>请回到后台重新发起飞书登录。</p>");
    case LarkSignIn::HandOff::refused:
      return html_page(403, "飞书登录失败",
                       "<p>" + http::html_escape(result.message) + "。可以关闭此窗口，回到后台重试。</p>");
    case LarkSignIn::HandOff::failed:
      break;
  }
  return html_page(502, "飞书登录失败", "<p>" + http::html_escape(result.message) + "。可以关闭此窗口。</p>");
}

HttpResponse lark_token(LarkSignIn& lark, const input::Input& body) {
  // This member is named state but carries the console's own key from its callbackUrl, not the
  // state that was sent to Lark.
  std::string key = text_member(body, "state", 256);
  if (key.empty()) return fail(400, kLarkStateMissing);
  auto pickup = lark.pick_up(key);
  switch (pickup.outcome) {
    case LarkSignIn::Pickup::ready:
      return endpoints::no_store(HttpResponse::json(200, {{"token", pickup.token}, {"email", pickup.email}}));
    case LarkSignIn::Pickup::pending:
      return endpoints::no_store(HttpResponse::json(200, {{"pending", true}}));
    case LarkSignIn::Pickup::refused:
      return fail(403, pickup.message);
    case LarkSignIn::Pickup::unknown:
      break;
  }
  // An unknown key, an expired one and one already collected all get 404.
  return fail(404, kLarkExpired);
}

}  // namespace

void add_staff_endpoints(http::Router& router, StaffService& staff, LarkSignIn& lark) {
  router.add({"POST", "/api/admin/login", Access::Public, Body::json},
             [&staff](const http::Call& call) { return login(staff, call); });
  router.add({"POST", "/api/admin/send-code", Access::Public, Body::json},
             [&staff](const http::Call& call) { return send_code(staff, call); });
  // Public so that signing out never fails, even with a token that has lapsed.
  router.add({"POST", "/api/admin/logout", Access::Public, Body::raw}, [&staff](const http::Call& call) {
    // The raw Authorization header goes to the service, and the answer is ok whatever it finds.
    staff.logout(call.request.header("authorization"));
    return endpoints::no_store(HttpResponse::json(200, {{"ok", true}}));
  });
  // This is the one route here that needs Staff access; it returns the caller's id and e-mail.
  router.add({"GET", "/api/admin/me", Access::Staff}, [](const http::Call& call) {
    const shop::StaffMember& member = call.staff();
    return endpoints::no_store(HttpResponse::json(200, {{"id", member.id}, {"email", member.email}}));
  });
  router.add({"GET", "/api/auth/lark/login", Access::Public},
             [&lark](const http::Call& call) { return lark_login(lark, call.request); });
  // This path is the same constant that start checks callback URLs against, so the two always
  // agree.
  router.add({"GET", std::string(kLarkHandoffPath), Access::Public},
             [&lark](const http::Call& call) { return lark_handoff(lark, call.request); });
  router.add({"POST", "/api/admin/lark-token", Access::Public, Body::json},
             [&lark](const http::Call& call) { return lark_token(lark, call.body); });
}

}  // namespace morvik::staff
