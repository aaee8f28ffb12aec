// Staff sign-in through Lark, as an OAuth 2 authorisation-code client.
//
// The console draws a key of its own and opens our login address in a
// browser window; we issue a random state, remember it with the console's
// key and a PKCE verifier, and send the browser to Lark's authorisation page.
// Lark returns the browser to the hand-off with a code and our state; we
// trade the code for a user token, read the user's e-mail, and when that is
// a staff member's address the sign-in is marked complete. The console,
// polling with its key, then receives a fresh admin token, once.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "outside/lark/lark_client.hpp"
#include "staff/staff_service.hpp"
#include "store/database.hpp"
#include "store/secret_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::staff {

// Where Lark returns the browser to; the console names it in its callbackUrl.
inline constexpr std::string_view kLarkHandoffPath = "/api/admin/lark-handoff";

// The app's settings: "larkSignIn" in the settings store ({accountsBase,
// apiBase, appId, redirectUri, tenantKey}), the app secret in the secret
// store under "larkSignIn.appSecret".
inline constexpr const char* kLarkSettingsKey = "larkSignIn";
inline constexpr const char* kLarkSecretKey = "larkSignIn.appSecret";

struct LarkSettings {
  outside::lark::LarkApp app;
  // Empty: the service's own address followed by kLarkHandoffPath.
  std::string redirect_uri;
  // Set: only users of this Lark tenant may sign in.
  std::string tenant_key;
};

// The configured app, or nothing while app id or secret is missing.
std::optional<LarkSettings> configured_lark(const store::SettingsStore& settings,
                                            const store::SecretStore& secrets);
// The real platform's hosts, used when the settings name none.
inline constexpr const char* kLarkAccountsBase = "https://accounts.feishu.cn";
inline constexpr const char* kLarkApiBase = "https://open.feishu.cn";

class LarkSignIn {
 public:
  static constexpr std::int64_t kStateLifetimeMs = 10 * 60 * 1000;
  static constexpr int kStartsPerClientMinute = 10;

  // The app to use, given the service's own address ("http://127.0.0.1:8787").
  using SettingsSource = std::function<std::optional<LarkSettings>(const std::string& own_address)>;

  LarkSignIn(store::Database& db, StaffService& staff, const outside::lark::LarkClient& client,
             SettingsSource settings);

  // Known once the server listens.
  void set_own_address(std::string address);

  struct Start {
    enum Outcome { redirect, bad_callback, not_configured, too_busy } outcome = redirect;
    std::string location{};  // Lark's authorisation page, when redirect
  };
  // `callback_url` as the console sends it: kLarkHandoffPath + "?state=" + its key.
  Start start(std::string_view callback_url, std::string_view client);

  struct HandOff {
    enum Outcome { signed_in, refused, unknown_state, failed } outcome = signed_in;
    std::string message{};  // for the page the browser shows
  };
  // Lark's redirect: our state and either a code or an error.
  HandOff hand_off(std::string_view state, std::string_view code, std::string_view error);

  struct Pickup {
    enum Outcome { ready, pending, refused, unknown } outcome = pending;
    std::string token{}, email{};  // when ready
    std::string message{};         // when refused
  };
  // The console's poll; a ready or refused answer is given once.
  Pickup pick_up(std::string_view console_key);

 private:
  std::string own_address() const;
  void record_failure(const std::string& state_hash, std::string_view message);

  store::Database& db_;
  StaffService& staff_;
  const outside::lark::LarkClient& client_;
  SettingsSource settings_;
  mutable std::mutex address_mutex_;
  std::string own_address_;
};

}  // namespace morvik::staff
