/*
 * Drives Lark staff sign-in through one lark_sign_ins row per attempt, which start, hand_off and
 * pick_up must reach in that order. start checks the console's key and limits attempts per client.
 * It stores the row under hashes of our state and of the key, together with the PKCE verifier and
 * redirect URI. hand_off claims the row by state once, trades Lark's code for the user, and writes
 * a staff id or a failure message into the row. pick_up finds the row by the console's key, opens
 * a session or passes on the failure, and deletes the row. The service's own address is shared
 * between threads behind a mutex.
 */
#include "staff/lark_sign_in.hpp"

#include <algorithm>

#include "staff/token_crypto.hpp"
#include "store/account_store.hpp"
#include "util/log.hpp"
#include "util/url_codec.hpp"

namespace morvik::staff {

using store::Connection;

namespace {

constexpr const char* kDenied = "已取消飞书授权";
constexpr const char* kNotStaff = "该飞书账号不是管理员";
constexpr const char* kFailed = "飞书登录失败，请重试";
constexpr const char* kNotConfigured = "飞书登录未配置";

// The console's key: a UUID in practice; anything else of that kind passes.
bool is_console_key(std::string_view key) {
  // A key is 16 to 128 characters, each a letter, digit, '-' or '_'. A 36-character UUID passes;
  // an empty or 15-character key does not.
  return key.size() >= 16 && key.size() <= 128 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                  c == '_';
         });
}

// Returns empty when the member is absent or is not a JSON string, so a wrong type counts as
// unset.
std::string text_of(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Returns nothing when the stored settings are missing or not an object, or when the app id or
// secret is empty. The two hosts fall back to the platform defaults; redirect URI and tenant key
// may stay empty.
std::optional<LarkSettings> configured_lark(const store::SettingsStore& settings,
                                            const store::SecretStore& secrets) {
  auto stored = settings.get(kLarkSettingsKey);
  if (!stored || !stored->is_object()) return std::nullopt;
  LarkSettings out;
  out.app.app_id = text_of(*stored, "appId");
  auto secret = secrets.get(kLarkSecretKey);
  if (out.app.app_id.empty() || !secret || secret->empty()) return std::nullopt;
  out.app.app_secret = *secret;
  out.app.accounts_base = text_of(*stored, "accountsBase");
  if (out.app.accounts_base.empty()) out.app.accounts_base = kLarkAccountsBase;
  out.app.api_base = text_of(*stored, "apiBase");
  if (out.app.api_base.empty()) out.app.api_base = kLarkApiBase;
  out.redirect_uri = text_of(*stored, "redirectUri");
  out.tenant_key = text_of(*stored, "tenantKey");
  return out;
}

LarkSignIn::LarkSignIn(store::Database& db, StaffService& staff, const outside::lark::LarkClient& client,
                       SettingsSource settings)
    : db_(db), staff_(staff), client_(client), settings_(std::move(settings)) {}

void LarkSignIn::set_own_address(std::string address) {
  std::lock_guard lock(address_mutex_);
  own_address_ = std::move(address);
}

std::string LarkSignIn::own_address() const {
  std::lock_guard lock(address_mutex_);
  return own_address_;
}

LarkSignIn::Start LarkSignIn::start(std::string_view callback_url, std::string_view client) {
  // The only place we ever send the browser back to is our own hand-off,
  // so the callback is read for the console's key and nothing else.
  const std::string prefix = std::string(kLarkHandoffPath) + "?";
  // "/api/admin/lark-handoff?state=<key>" passes. A full URL with a host, another path or another
  // query start is refused before anything is stored.
  if (!callback_url.starts_with(prefix)) return Start{Start::bad_callback};
  auto key = url::query_value(callback_url.substr(prefix.size()), "state");
  if (!key || !is_console_key(*key)) return Start{Start::bad_callback};

  const std::string own = own_address();
  // The settings source is asked on every attempt, not once at construction.
  auto settings = settings_(own);
  if (!settings) return Start{Start::not_configured};
  // The chosen URI is stored in the row, so hand_off sends Lark the same redirect URI the
  // authorisation used, as the OAuth code exchange requires.
  const std::string redirect_uri =
      settings->redirect_uri.empty() ? own + std::string(kLarkHandoffPath) : settings->redirect_uri;

  const std::string state = crypto::random_token();
  const std::string verifier = crypto::random_token();
  const std::int64_t now = staff_.now();
  // Expired rows are purged first; then a client with 10 attempts created in the last 60000 ms is
  // refused. A purged row is at least ten minutes old, so it lies outside the one-minute window
  // and the purge never lowers the count.
  bool admitted = db_.write([&](Connection& c) {
    c.prepare("DELETE FROM lark_sign_ins WHERE expires_at <= ?1").bind(1, now).run();
    auto recent = c.prepare("SELECT COUNT(*) FROM lark_sign_ins WHERE client = ?1 AND created_at > ?2");
    recent.bind(1, client).bind(2, now - 60 * 1000);
    if (recent.step() && recent.integer(0) >= kStartsPerClientMinute) return false;
    // Only hashes of our state and of the console's key are stored. The verifier stays raw because
    // the code exchange needs it; only its PKCE challenge goes to Lark.
    c.prepare(
         "INSERT OR REPLACE INTO lark_sign_ins (state_hash, poll_hash, code_verifier, redirect_uri, client, "
         "created_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, crypto::sha256_hex(state))
        .bind(2, crypto::sha256_hex(*key))
        .bind(3, verifier)
        .bind(4, redirect_uri)
        .bind(5, client)
        .bind(6, now)
        .bind(7, now + kStateLifetimeMs)
        .run();
    return true;
  });
  if (!admitted) return Start{Start::too_busy};
  return Start{Start::redirect, outside::lark::authorize_url(settings->app, redirect_uri, state,
                                                             crypto::pkce_challenge(verifier))};
}

// Leaves the message for the console's next poll, which pick_up turns into a refused answer.
void LarkSignIn::record_failure(const std::string& state_hash, std::string_view message) {
  db_.write([&](Connection& c) {
    c.prepare("UPDATE lark_sign_ins SET failure = ?2 WHERE state_hash = ?1")
        .bind(1, state_hash)
        .bind(2, message)
        .run();
  });
}

LarkSignIn::HandOff LarkSignIn::hand_off(std::string_view state, std::string_view code,
                                         std::string_view error) {
  // A state of the wrong shape is refused before it is hashed or the database is touched.
  if (!crypto::is_token_shaped(state)) return HandOff{HandOff::unknown_state};
  const std::string state_hash = crypto::sha256_hex(state);
  struct Pending {
    std::string verifier, redirect_uri;
  };
  // Claimed once: a replayed redirect finds the state spent.
  auto pending = db_.write([&](Connection& c) -> std::optional<Pending> {
    // The update matches only an unspent, unexpired row. Zero changes therefore covers an unknown
    // state, a replay and an expired attempt alike, and the row is read only after the claim
    // succeeds.
    c.prepare(
         "UPDATE lark_sign_ins SET handed_off = 1 WHERE state_hash = ?1 AND handed_off = 0 AND expires_at > "
         "?2")
        .bind(1, state_hash)
        .bind(2, staff_.now())
        .run();
    if (c.changes() == 0) return std::nullopt;
    auto stmt = c.prepare("SELECT code_verifier, redirect_uri FROM lark_sign_ins WHERE state_hash = ?1");
    stmt.bind(1, state_hash);
    stmt.step();
    return Pending{stmt.text(0), stmt.text(1)};
  });
  if (!pending) return HandOff{HandOff::unknown_state};

  // The claim comes first, so even a denied authorisation spends the state. A Lark error or a
  // missing code is recorded as a cancellation.
  if (!error.empty() || code.empty()) {
    record_failure(state_hash, kDenied);
    return HandOff{HandOff::refused, kDenied};
  }
  auto settings = settings_(own_address());
  if (!settings) {
    record_failure(state_hash, kNotConfigured);
    return HandOff{HandOff::failed, kNotConfigured};
  }
  outside::lark::LarkUser user;
  // If either call throws LarkError, the attempt ends as failed. The reason goes only to the log;
  // the browser and the console see the generic message.
  try {
    std::string token =
        client_.user_access_token(settings->app, code, pending->redirect_uri, pending->verifier);
    user = client_.user_info(settings->app, token);
  } catch (const outside::lark::LarkError& e) {
    log::warn("staff.lark-failed", std::string("reason=\"") + e.what() + "\"");
    record_failure(state_hash, kFailed);
    return HandOff{HandOff::failed, kFailed};
  }

  std::optional<StaffRecord> member;
  // With a tenant key set, users of any other tenant are never looked up. Otherwise the personal
  // address is tried before the enterprise one, and the first well-formed address that names a
  // member is used.
  if (settings->tenant_key.empty() || settings->tenant_key == user.tenant_key)
    for (const std::string& email : {user.email, user.enterprise_email})
      if (!member && store::AccountStore::is_valid_email(store::AccountStore::normalise_email(email)))
        member = staff_.member(email);
  if (!member) {
    log::info("staff.lark-refused", "reason=\"not a staff member\"");
    record_failure(state_hash, kNotStaff);
    return HandOff{HandOff::refused, kNotStaff};
  }
  // Only the staff id is recorded here. The session token is created at pickup, so it never
  // appears on the browser's page.
  db_.write([&](Connection& c) {
    c.prepare("UPDATE lark_sign_ins SET staff_id = ?2 WHERE state_hash = ?1")
        .bind(1, state_hash)
        .bind(2, member->id)
        .run();
  });
  return HandOff{HandOff::signed_in};
}

LarkSignIn::Pickup LarkSignIn::pick_up(std::string_view console_key) {
  if (!is_console_key(console_key)) return Pickup{Pickup::unknown};
  const std::string poll_hash = crypto::sha256_hex(console_key);
  Pickup pickup = db_.write([&](Connection& c) -> Pickup {
    auto stmt = c.prepare(
        "SELECT s.staff_id, s.failure, s.expires_at, m.email FROM lark_sign_ins s "
        "LEFT JOIN staff m ON m.id = s.staff_id WHERE s.poll_hash = ?1");
    stmt.bind(1, poll_hash);
    if (!stmt.step()) return Pickup{Pickup::unknown};
    auto staff_id = stmt.optional_integer(0);
    auto failure = stmt.optional_text(1);
    const bool expired = stmt.integer(2) <= staff_.now();
    const std::string email = stmt.is_null(3) ? std::string() : stmt.text(3);
    auto forget = [&] {
      c.prepare("DELETE FROM lark_sign_ins WHERE poll_hash = ?1").bind(1, poll_hash).run();
    };
    // Expiry is checked first, so a completed sign-in that is collected after its lifetime is
    // discarded and never honoured.
    if (expired) {
      forget();
      return Pickup{Pickup::unknown};
    }
    if (staff_id) {
      forget();  // single use
      // The session is opened on the same connection, within the same write as the delete.
      return Pickup{Pickup::ready, staff_.open_session(c, *staff_id), email};
    }
    if (failure) {
      forget();
      return Pickup{Pickup::refused, {}, {}, *failure};
    }
    // A row with neither a staff id nor a failure is kept, so the console can keep polling until
    // Lark returns or the row expires.
    return Pickup{Pickup::pending};
  });
  if (pickup.outcome == Pickup::ready) log::info("staff.signed-in", "method=lark");
  return pickup;
}

}  // namespace morvik::staff
