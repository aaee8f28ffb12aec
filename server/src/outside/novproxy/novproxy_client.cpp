/*
 * Speaks the provider's JSON API through the shared exchange helper. call sends one request and
 * retries reads. It then turns the HTTP status and the reply's 'code' into a NovproxyError of the
 * matching Failure kind, or returns the 'data' object. The four public methods check that this
 * data has the fields they need and build the result structs. A request with a body is the login,
 * and it is sent once, so a login is never repeated.
 */
#include "outside/novproxy/novproxy_client.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "outside/http_exchange.hpp"

namespace morvik::outside::novproxy {

using nlohmann::json;

namespace {

// Marked noreturn so callers can use it as the last step of a check without a return after it.
[[noreturn]] void garbage(const char* what) {
  throw NovproxyError(Failure::garbage, std::string("NOVPROXY 返回了无法识别的数据(") + what + ")");
}

std::string text_of(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts a JSON number or a numeric string. std::stod reads a leading number, so '12.5' gives
// 12.5 and '12GB' gives 12; a missing member or unreadable text gives 0.
double number_of(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    try {
      return std::stod(it->get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return 0;
}

// The "data" of a reply with code 0. Reads are retried with back-off when the
// provider cannot be reached or fails (5xx); a login is not.
json call(const ClientOptions& options, const std::string& path, const std::string& token,
          const std::optional<std::string>& body, const char* what) {
  std::vector<std::string> headers;
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  // A request with a body gets one attempt; reads get 1 + read_retries, with a negative count
  // taken as 0. With the defaults, a failing read is tried three times, sleeping 300 ms and then
  // 600 ms in between, and the third failure is thrown.
  const int attempts = body ? 1 : 1 + std::max(0, options.read_retries);
  for (int attempt = 0;; ++attempt) {
    const bool last = attempt + 1 >= attempts;
    Exchange reply;
    try {
      reply = exchange(options.base + path, headers, body, options.timeout);
    } catch (const ExchangeError& e) {
      if (last) throw NovproxyError(Failure::unreachable, std::string("NOVPROXY 无法连接: ") + e.what());
      std::this_thread::sleep_for(options.backoff * (1 << attempt));
      continue;
    }
    // Only 5xx replies are retried; 4xx replies fall through and are judged by the body's code.
    if (reply.status >= 500) {
      if (!last) {
        std::this_thread::sleep_for(options.backoff * (1 << attempt));
        continue;
      }
      throw NovproxyError(Failure::unreachable,
                          "NOVPROXY 服务异常(HTTP " + std::to_string(reply.status) + ")");
    }
    json parsed = json::parse(reply.body, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("code") || !parsed["code"].is_number_integer()) garbage(what);
    const auto code = parsed["code"].get<std::int64_t>();
    std::string message = text_of(parsed, "msg");
    // The provider's message is capped at 300 bytes before it goes into an error shown to staff.
    if (message.size() > 300) message.resize(300);
    // 401 is checked first, from either the HTTP status or the body code, so an expired token wins
    // over any other code.
    if (reply.status == 401 || code == 401)
      throw NovproxyError(Failure::token_expired, "NOVPROXY token 已失效");
    if (code == 1001) throw NovproxyError(Failure::wrong_captcha, "验证码错误");
    if (code == 1002)
      throw NovproxyError(Failure::wrong_password, message.empty() ? "账号或密码错误" : message);
    if (code != 0) throw NovproxyError(Failure::refused, message.empty() ? "NOVPROXY 拒绝了请求" : message);
    if (!parsed.contains("data") || !parsed["data"].is_object()) garbage(what);
    return parsed["data"];
  }
}

}  // namespace

Captcha NovproxyClient::captcha() {
  json data = call(options_, "/api/v1/captcha", {}, std::nullopt, "captcha");
  Captcha captcha{text_of(data, "captcha_id"), text_of(data, "image")};
  // An image not given as a data: URL counts as unrecognised data.
  if (captcha.id.empty() || !captcha.image.starts_with("data:")) garbage("captcha");
  return captcha;
}

std::string NovproxyClient::login(const std::string& username, const std::string& password,
                                  const std::string& captcha_id, const std::string& captcha) {
  json body = {
      {"username", username}, {"password", password}, {"captcha_id", captcha_id}, {"captcha", captcha}};
  json data = call(options_, "/api/v1/login", {}, body.dump(), "login");
  std::string token = text_of(data, "token");
  // An empty token, or one longer than 512 characters, is rejected as unrecognised.
  if (token.empty() || token.size() > 512) garbage("login");
  return token;
}

AccountInfo NovproxyClient::account(const std::string& token) {
  json data = call(options_, "/api/v1/account", token, std::nullopt, "account");
  if (!data.contains("traffic_gb")) garbage("account");
  // Only traffic_gb must be present. balance and sub_user_count default to 0, and the count is
  // truncated from a number.
  return {number_of(data, "traffic_gb"), number_of(data, "balance"),
          static_cast<std::int64_t>(number_of(data, "sub_user_count"))};
}

std::vector<SubUser> NovproxyClient::sub_users(const std::string& token) {
  json data = call(options_, "/api/v1/sub-users?type=dynamic", token, std::nullopt, "sub-users");
  auto list = data.find("list");
  if (list == data.end() || !list->is_array()) garbage("sub-users");
  std::vector<SubUser> users;
  for (const auto& item : *list) {
    // One malformed item fails the whole list rather than being skipped.
    if (!item.is_object() || text_of(item, "username").empty()) garbage("sub-users");
    users.push_back({text_of(item, "username"), text_of(item, "password"), text_of(item, "cate"),
                     number_of(item, "traffic_gb")});
  }
  return users;
}

}  // namespace morvik::outside::novproxy
