// Customer accounts as the shop runs them: logins by mailed code or
// password, with their limits (how long a code lives and how often one may
// be asked for, when repeated password failures pause an address, how long
// an unused session lasts); passwords; the wallet's recharges and ledger.
// Procedures and endpoints are thin adapters over this class; refusals are
// shop::Refusal with a message for the customer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mail/mail_transport.hpp"
#include "payments/payment_provider.hpp"
#include "payments/payment_router.hpp"
#include "shop/customer.hpp"
#include "shop/payment_method.hpp"
#include "shop/wording.hpp"
#include "store/account_store.hpp"
#include "store/secret_box.hpp"
#include "store/settings_store.hpp"

namespace morvik::accounts {

using store::CodePurpose;

struct LoginPolicy {
  std::int64_t code_lifetime_ms = 10 * 60 * 1000;
  std::int64_t code_request_gap_ms = 60 * 1000;  // per address
  // Wrong tries at one code per client (then that client needs a new code)
  // and from all clients together (then the code is void): a stranger's
  // guesses never spend the owner's tries.
  int code_attempts = 5;
  int code_attempts_total = 20;
  // Codes one client (by its address, perhaps a proxy many share) may ask
  // for within a minute, and codes sent to everyone together: a cap on the
  // mail the service can be made to send. Each address has its own gap anyway.
  int code_requests_per_client_minute = 30;
  int code_requests_per_minute = 300;
  // Wrong passwords of one client for one account: after the free ones each
  // try waits twice as long as the last (up to the longest delay). Failures
  // from all clients together pause the address as a backstop.
  int password_free_failures = 3;
  std::int64_t password_first_delay_ms = 2 * 1000;
  std::int64_t password_longest_delay_ms = 15 * 60 * 1000;
  int password_failures = 100;
  std::int64_t password_pause_ms = 15 * 60 * 1000;
  // A session ends after this long without use.
  std::int64_t session_idle_ms = 720LL * 3600 * 1000;
};

struct CodeIssue {
  enum Outcome { issued, too_soon, too_busy } outcome = issued;
  std::string code;               // the six digits, only when issued
  std::int64_t wait_seconds = 0;  // when refused: how long until a request can succeed
};

// How a code, password or reset login went; `token` and `email` only on success.
struct Login {
  enum Outcome { ok, wrong, invalid, locked } outcome = ok;
  std::string token;
  std::string email;
};

// A recharge whose payment is open: what the customer pays with.
struct OpenedRecharge {
  std::string order_id;
  shop::PaymentMethod method;
  payments::PaymentData payment;
  std::optional<std::int64_t> yuan_cents;  // WeChat Pay: the amount it collects
};

// Recharge order ids are "R" followed by digits; storefront order ids never
// take this form, so a payment confirmation can tell the two apart.
bool is_recharge_id(std::string_view id);

class AccountService {
 public:
  using Clock = std::function<std::int64_t()>;  // ms since the epoch

  static constexpr std::int64_t kRechargeMaxCents = 10'000'00;

  AccountService(store::Database& db, store::AccountStore& accounts, const store::SettingsStore& settings,
                 mail::MailTransport& mail, payments::Providers providers, Clock clock = store::now_ms);

  // Tests move time and tighten the limits; the service keeps the system clock.
  void set_clock(Clock clock) { clock_ = std::move(clock); }
  std::int64_t now() const { return clock_(); }
  LoginPolicy& policy() { return policy_; }
  // The key login codes are hashed under (the service's key file); a random
  // one until set, so codes then die with the process.
  void use_code_key(const store::SecretBox& key) { code_key_ = key; }

  // ------------------------------------------------------------- sessions --

  // The customer a session token belongs to, or nothing when the token is
  // unknown, logged out or unused for too long. A look-up moves the session's
  // end forward.
  std::optional<shop::Customer> customer_by_token(const std::string& token);
  // Starts a session and returns its token (64 hex digits, shown once).
  std::string create_session(std::int64_t customer_id);
  // The token stops working at once; unknown tokens are ignored.
  void end_session(const std::string& token);

  // -------------------------------------------------------------- logins --

  // The address a customer typed, trimmed and lower case; refused when it is
  // no address.
  static std::string login_email(std::string_view typed, shop::Locale locale);
  // A new password's length rule; refused otherwise.
  static void check_new_password(std::string_view password);

  // A fresh code for the address, replacing any earlier one of the purpose.
  // Refused when the address had a code moments ago, or when the client or
  // everyone together asked for too many in the last minute.
  CodeIssue issue_code(const std::string& email, CodePurpose purpose, std::string_view client = {});
  // Takes back a code whose mail could not be sent, so the customer may ask again.
  void withdraw_code(const std::string& email, CodePurpose purpose);
  // Issues and mails a code; the code is taken back when the mail cannot go.
  void send_code(const std::string& email, CodePurpose purpose, shop::Locale locale, std::string_view client);

  // Uses up a login code and starts a session; verifying a code for an
  // address without an account registers it. `wrong` counts an attempt;
  // `invalid`: no live code (none asked, used, expired or attempts used up).
  Login login_with_code(const std::string& email, const std::string& code, std::string_view client = {});
  // The same proof of the address, then sets the password, ends the
  // account's other sessions and starts a new one.
  Login reset_password(const std::string& email, const std::string& code, const std::string& new_password,
                       std::string_view client = {});
  // `wrong` alike for an unknown address, an account without a password and a
  // wrong password; `locked` after too many failures for the address.
  // A client still waiting out its delay is refused (too_many_requests) unchecked.
  Login login_with_password(const std::string& email, const std::string& password,
                            std::string_view client = {});
  // Checks a customer's current password (counted like a login failure).
  Login::Outcome check_password(std::int64_t customer_id, const std::string& password);
  void set_password(std::int64_t customer_id, const std::string& password);

  // The same, answering a login or refusing it with the customer's message.
  Login code_login(const std::string& email, const std::string& code, std::string_view client = {});
  Login code_reset(const std::string& email, const std::string& code, const std::string& new_password,
                   std::string_view client = {});
  Login password_login(const std::string& email, const std::string& password, std::string_view client = {});
  // Sets or (with the current one) changes a customer's password.
  void change_password(const shop::Customer& customer, const std::string& new_password,
                       const std::string& current_password);

  // --------------------------------------------------------------- wallet --

  // Dollars as the wallet accepts them: positive, at most two decimals, at
  // most kRechargeMaxCents. Refused with the customer's message otherwise.
  static std::int64_t recharge_cents(std::optional<double> dollars);
  // Records a recharge and opens its payment. WeChat Pay collects yuan at
  // the shop's exchange rate; the crypto provider quotes the dollars.
  OpenedRecharge open_recharge(const shop::Customer& customer, std::int64_t cents,
                               std::optional<shop::PaymentMethod> method, const std::string& pay_currency);
  // Whether the customer's recharge is credited; a recharge of someone else
  // reads as unknown, so ids cannot be probed.
  bool recharge_credited(const shop::Customer& customer, const std::string& order_id);
  // The same, asking the crypto provider first whether the money arrived:
  // only its word credits the wallet, never the customer's request.
  bool settle_recharge_now(const shop::Customer& customer, const std::string& order_id);
  // A provider confirmed the payment of `reference`: credits its recharge
  // exactly once. nullopt when the reference is no recharge's.
  std::optional<payments::Settlement> settle_recharge(const std::string& reference);

  store::LedgerPage ledger(std::int64_t customer_id, int limit, std::optional<std::int64_t> before_id) const;

 private:
  std::string start_session(store::Connection& transaction, std::int64_t customer_id);
  std::string code_hash(const std::string& email, CodePurpose purpose, std::string_view code) const;
  Login::Outcome use_code(store::Connection& transaction, const std::string& email, CodePurpose purpose,
                          const std::string& code, std::string_view client);
  Login::Outcome verify_password_counted(const std::string& email, const std::optional<std::string>& hash,
                                         const std::string& password, std::string_view client);
  store::Recharge own_recharge(const shop::Customer& customer, const std::string& order_id) const;

  store::Database& db_;
  store::AccountStore& accounts_;
  const store::SettingsStore& settings_;
  mail::MailTransport& mail_;
  payments::Providers providers_;
  Clock clock_;
  LoginPolicy policy_;
  store::SecretBox code_key_ = store::SecretBox::with_random_key();
};

}  // namespace morvik::accounts
