// Our client of the Lark (Feishu) open platform's OAuth 2 sign-in: the
// authorisation page the browser is sent to, the exchange of the returned
// code for a user access token (authen/v2/oauth/token, with PKCE), and the
// signed-in user's profile (authen/v1/user_info).
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvik::outside::lark {

// One app of the open platform. The two hosts differ on the real platform
// (accounts.feishu.cn serves the page, open.feishu.cn the API).
struct LarkApp {
  std::string accounts_base;  // "https://accounts.feishu.cn", no trailing slash
  std::string api_base;       // "https://open.feishu.cn"
  std::string app_id;
  std::string app_secret;  // never logged
};

// What user_info tells about the signed-in user. The e-mail fields are
// filled in by the tenant's administrators.
struct LarkUser {
  std::string open_id;
  std::string union_id;
  std::string name;
  std::string email;
  std::string enterprise_email;
  std::string tenant_key;
};

// A failed call. The message names what went wrong and never carries the
// app secret, a code or a token.
class LarkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's e-mail address is all the shop needs to read.
inline constexpr std::string_view kEmailScope = "contact:user.email:readonly";

// The address of the authorisation page; the user comes back to
// `redirect_uri` with "code" and "state" (or "error") in the query.
std::string authorize_url(const LarkApp& app, std::string_view redirect_uri, std::string_view state,
                          std::string_view code_challenge);

class LarkClient {
 public:
  explicit LarkClient(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Throws LarkError when the platform refuses or cannot be reached.
  std::string user_access_token(const LarkApp& app, std::string_view code, std::string_view redirect_uri,
                                std::string_view code_verifier) const;
  LarkUser user_info(const LarkApp& app, std::string_view user_access_token) const;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace morvik::outside::lark
