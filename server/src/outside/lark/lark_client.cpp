/*
 * Talks to the open platform's OAuth sign-in over libcurl. authorize_url builds the page address
 * the browser is sent to. user_access_token trades the code that comes back, with the PKCE
 * verifier whose S256 challenge went into that address, for a token. user_info spends that token
 * on the user's profile. Both calls go through perform, which caps the reply size and never
 * follows redirects, then through object_of, platform_code and text_member. Any transport, HTTP,
 * JSON or platform failure surfaces as LarkError, whose text carries only the call's name, the
 * HTTP status and codes.
 */
#include "outside/lark/lark_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "util/url_codec.hpp"

namespace morvik::outside::lark {

namespace {

using nlohmann::json;

// Answers of the sign-in API are small; more is garbage or an attack.
constexpr std::size_t kReplyLimit = 256 * 1024;

// Filled by perform: status from the response code, body by collect, and too_large set when
// collect cut the transfer short.
struct Reply {
  long status = 0;
  std::string body;
  bool too_large = false;
};

// libcurl write callback. The size check comes before appending, so body never exceeds
// kReplyLimit: with 250 KiB held, a 10 KiB chunk would make 260 KiB, so the transfer stops with a
// write error instead of the string growing.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<Reply*>(user);
  if (reply->body.size() + size * count > kReplyLimit) {
    reply->too_large = true;
    return 0;  // aborts the transfer
  }
  reply->body.append(data, size * count);
  return size * count;
}

// One request; `what` names the call in errors.
Reply perform(const std::string& url, const char* what, std::chrono::milliseconds timeout,
              const std::string* post_body, const std::string& authorization) {
  // The handle and the header list below are owned by unique_ptrs, so both are freed on every
  // throw; the header list is declared later and so is released first, after the transfer has
  // finished with it.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw LarkError(std::string(what) + ": cannot start a request");
  Reply reply;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: application/json");
  if (post_body) headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
  if (!authorization.empty()) headers = curl_slist_append(headers, authorization.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only http and https are allowed. With FOLLOWLOCATION off, a 3xx comes back as it is and then
  // fails the caller's status check rather than sending the request elsewhere.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when requests run on
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (post_body) {
    // libcurl reads the body in place, so post_body must outlive curl_easy_perform; the explicit
    // size means the length is not found by looking for a terminating zero.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
  CURLcode rc = curl_easy_perform(h);
  // too_large is tested first because an abort from collect also makes curl_easy_perform fail, and
  // the size reason is the more telling message.
  if (reply.too_large) throw LarkError(std::string(what) + ": the reply is too large");
  if (rc != CURLE_OK) throw LarkError(std::string(what) + ": " + curl_easy_strerror(rc));
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

json object_of(const Reply& reply, const char* what) {
  // Parsing with exceptions off yields a discarded value on malformed text, which is turned into
  // LarkError here; the message gives the HTTP status but never the reply body.
  json body = json::parse(reply.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    throw LarkError(std::string(what) + ": the reply is not a JSON object (HTTP " +
                    std::to_string(reply.status) + ")");
  return body;
}

// The platform's "code" member: 0 is success.
long long platform_code(const json& body) {
  auto it = body.find("code");
  // A missing or non-integer code reads as -1, so both callers count such a reply as refused.
  return it != body.end() && it->is_number_integer() ? it->get<long long>() : -1;
}

std::string text_member(const json& object, const char* name) {
  auto it = object.find(name);
  // A member that is missing or not text reads as empty, and callers treat empty as absent.
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string trimmed_base(const std::string& base) {
  std::string out = base;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

std::string authorize_url(const LarkApp& app, std::string_view redirect_uri, std::string_view state,
                          std::string_view code_challenge) {
  // Every caller-supplied value is percent-encoded. The method is fixed to S256, so code_challenge
  // must be the S256 digest of the verifier later given to user_access_token.
  return trimmed_base(app.accounts_base) +
         "/open-apis/authen/v1/authorize?client_id=" + url::encode_component(app.app_id) +
         "&redirect_uri=" + url::encode_component(redirect_uri) +
         "&scope=" + url::encode_component(kEmailScope) + "&state=" + url::encode_component(state) +
         "&code_challenge=" + url::encode_component(code_challenge) + "&code_challenge_method=S256";
}

LarkClient::LarkClient(std::chrono::milliseconds timeout) : timeout_(timeout) {
  curl_global_init(CURL_GLOBAL_DEFAULT);  // once, before any worker thread asks
}

std::string LarkClient::user_access_token(const LarkApp& app, std::string_view code,
                                          std::string_view redirect_uri,
                                          std::string_view code_verifier) const {
  static constexpr const char* what = "lark token";
  // The secret and the verifier travel only in this POST body, never in the URL, the headers or
  // the error text.
  const std::string body = json{{"grant_type", "authorization_code"}, {"client_id", app.app_id},
                                {"client_secret", app.app_secret},    {"code", code},
                                {"redirect_uri", redirect_uri},       {"code_verifier", code_verifier}}
                               .dump();
  Reply reply =
      perform(trimmed_base(app.api_base) + "/open-apis/authen/v2/oauth/token", what, timeout_, &body, {});
  json answer = object_of(reply, what);
  // A non-200 status and a non-zero platform code both count as refusal; the message adds the
  // reply's 'error' text when there is one.
  if (reply.status != 200 || platform_code(answer) != 0)
    throw LarkError(std::string(what) + ": refused (HTTP " + std::to_string(reply.status) + ", code=" +
                    std::to_string(platform_code(answer)) + ", error=" + text_member(answer, "error") + ")");
  std::string token = text_member(answer, "access_token");
  if (token.empty()) throw LarkError(std::string(what) + ": the reply has no access_token");
  return token;
}

LarkUser LarkClient::user_info(const LarkApp& app, std::string_view user_access_token) const {
  static constexpr const char* what = "lark user_info";
  // The token rides in a bearer header; no body is sent, so perform makes a GET.
  Reply reply = perform(trimmed_base(app.api_base) + "/open-apis/authen/v1/user_info", what, timeout_,
                        nullptr, "Authorization: Bearer " + std::string(user_access_token));
  json answer = object_of(reply, what);
  if (reply.status != 200 || platform_code(answer) != 0)
    throw LarkError(std::string(what) + ": refused (HTTP " + std::to_string(reply.status) +
                    ", code=" + std::to_string(platform_code(answer)) + ")");
  auto data = answer.find("data");
  // Profile fields sit under 'data'. Each member that is missing or not text becomes empty, and
  // only open_id must be present.
  if (data == answer.end() || !data->is_object())
    throw LarkError(std::string(what) + ": the reply has no data");
  LarkUser user{text_member(*data, "open_id"),
                text_member(*data, "union_id"),
                text_member(*data, "name"),
                text_member(*data, "email"),
                text_member(*data, "enterprise_email"),
                text_member(*data, "tenant_key")};
  if (user.open_id.empty()) throw LarkError(std::string(what) + ": the reply names no user");
  return user;
}

}  // namespace morvik::outside::lark
