// The sandbox's Lark open platform, mounted at /sandbox/lark/ with --sandbox.
// It speaks the wire format our client speaks to the real platform:
//
//   GET  /sandbox/lark/open-apis/authen/v1/authorize   the approval page: pick an e-mail to sign in as
//   POST /sandbox/lark/open-apis/authen/v1/authorize   (the page's form) back to redirect_uri with code &
//   state POST /sandbox/lark/open-apis/authen/v2/oauth/token code -> user access token (client secret, PKCE
//   checked) GET  /sandbox/lark/open-apis/authen/v1/user_info   bearer user token -> the user's profile POST
//   /sandbox/lark/control                          {"mode": "normal" | "fail" | "garbage"} for tests
//
// Its app id is fixed; its app secret is drawn once and kept in the secret
// store. Codes and tokens live in the database like the real ones would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "http/router.hpp"
#include "outside/lark/lark_client.hpp"
#include "store/database.hpp"
#include "store/secret_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::sandbox::lark {

inline constexpr std::string_view kMountPath = "/sandbox/lark";
inline constexpr const char* kAppId = "cli_sandbox_morvik";

class LarkCounterpart {
 public:
  using StaffEmails = std::function<std::vector<std::string>()>;

  // `staff_emails` fills the approval page's list of suggestions.
  LarkCounterpart(store::Database& db, StaffEmails staff_emails);

  // The counterpart as our client addresses it, at the service's own address.
  outside::lark::LarkApp app(const std::string& own_address) const;

  void add_routes(http::Router& router);

 private:
  store::Database& db_;
  store::SettingsStore settings_;
  StaffEmails staff_emails_;
  std::string app_secret_;
};

}  // namespace morvik::sandbox::lark
