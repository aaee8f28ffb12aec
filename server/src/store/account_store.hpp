// Customer accounts, their sessions, login codes, passwords and the US-dollar
// wallet.
//
// Money is integer cents throughout; conversion to dollars happens only where
// a procedure answers. Every balance change writes a ledger entry (delta and
// balance after) in the same transaction as the change itself, so the sum of a
// customer's ledger always equals the balance.
//
// Secrets are never stored in the clear: session tokens (256 random bits,
// handed out once as 64 hex digits) and login codes are kept as SHA-256
// hashes, passwords as Argon2id strings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace morvik::store {

struct Customer {
  std::int64_t id = 0;
  std::string email;  // trimmed, lower case
  std::int64_t balance_cents = 0;
  bool has_password = false;
};

// Ledger entry types as the wallet screens know them.
namespace ledger_type {
inline constexpr std::string_view recharge = "recharge";
inline constexpr std::string_view purchase = "purchase";
inline constexpr std::string_view refund = "refund";
inline constexpr std::string_view adjust = "adjust";
}  // namespace ledger_type

struct LedgerEntry {
  std::int64_t id = 0;
  std::string type;
  std::int64_t delta_cents = 0;
  std::int64_t balance_after_cents = 0;
  std::int64_t created_at = 0;  // ms since the epoch
  std::optional<std::string> memo;
};

struct LedgerPage {
  std::vector<LedgerEntry> entries;            // newest first
  std::optional<std::int64_t> next_before_id;  // absent on the last page
};

struct Recharge {
  std::string order_id;  // "R" followed by digits
  std::int64_t customer_id = 0;
  std::int64_t amount_cents = 0;
  std::string pay_method;  // "weixin" or "nowpayments"
  std::optional<std::string> pay_currency;
  bool credited = false;
  std::int64_t created_at = 0;
};

enum class SettleOutcome { settled, already_settled, unknown };

enum class CodePurpose { login, reset };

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

class AccountStore {
 public:
  using Clock = std::function<std::int64_t()>;  // ms since the epoch

  static constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;
  static constexpr std::int64_t kCodeRequestGapMs = 60 * 1000;  // per address
  static constexpr int kCodeAttempts = 5;                       // then the code is void
  static constexpr int kPasswordFailures = 10;                  // per address, then a pause
  static constexpr std::int64_t kPasswordPauseMs = 15 * 60 * 1000;

  explicit AccountStore(Database& db) : db_(db) {}

  // Tests move time; the service keeps the system clock.
  void set_clock(Clock clock) { clock_ = std::move(clock); }
  void set_session_idle_ms(std::int64_t ms) { session_idle_ms_ = ms; }
  // Codes one client (by its address) may ask for within a minute, and codes
  // sent to everyone together, a cap on the mail the service can be made to send.
  void set_code_requests_per_client_minute(int cap) { code_requests_per_client_minute_ = cap; }
  void set_code_requests_per_minute(int cap) { code_requests_per_minute_ = cap; }
  std::int64_t now() const { return clock_(); }

  // ------------------------------------------------------------ customers --

  // The customer a session token belongs to, or nothing when the token is
  // unknown, logged out or idle for too long. A successful look-up moves the
  // session's idle expiry forward, which may write: call it before, never
  // inside, a Database::write (the writer is not re-entrant).
  std::optional<Customer> customer_by_token(const std::string& token);

  std::optional<Customer> customer_by_id(std::int64_t id) const;
  std::optional<Customer> customer_by_email(const std::string& email) const;

  // Trimmed and lower case.
  static std::string normalise_email(std::string_view email);
  // No spaces, one "@" with text before it, and after it text, ".", text.
  static bool is_valid_email(std::string_view email);

  // Inside the caller's write transaction (Database::write hands the writer
  // Connection): the customer id for the address, registering the address
  // when no account exists yet. A paid order calls this so the buyer's
  // address becomes an account.
  static std::int64_t ensure_customer(Connection& transaction, const std::string& email);

  // ------------------------------------------------------------- sessions --

  // Starts a session and returns its token.
  std::string create_session(std::int64_t customer_id);
  // The token stops working at once. Unknown tokens are ignored.
  void end_session(const std::string& token);

  // ---------------------------------------------------------- login codes --

  // A fresh code for the address, replacing any earlier one of the purpose.
  // Refused when the address had a code less than a minute ago, or when the
  // client or everyone together asked for too many in the last minute.
  CodeIssue issue_code(const std::string& email, CodePurpose purpose, std::string_view client = {});
  // Takes back a code whose mail could not be sent, so the buyer may ask again.
  void withdraw_code(const std::string& email, CodePurpose purpose);

  // Uses up a login code and starts a session; verifying a code for an
  // address without an account registers it. `wrong` counts an attempt;
  // `invalid`: no live code (none asked, used, expired or attempts used up).
  Login login_with_code(const std::string& email, const std::string& code);
  // The same proof of the address, then sets the password, ends the
  // account's other sessions and starts a new one.
  Login reset_password(const std::string& email, const std::string& code, const std::string& new_password);

  // ------------------------------------------------------------ passwords --

  // `wrong` alike for an unknown address, an account without a password and a
  // wrong password; `locked` after too many failures for the address.
  Login login_with_password(const std::string& email, const std::string& password);
  // Checks a customer's current password (counted like a login failure).
  Login::Outcome check_password(std::int64_t customer_id, const std::string& password);
  void set_password(std::int64_t customer_id, const std::string& password);

  // ---------------------------------------------------------------- wallet --
  // Both run inside the caller's write transaction and write the ledger entry
  // there too, so an order and its payment commit or roll back together.

  // Takes cents (> 0) from the balance. False, and nothing changed, when the
  // balance would go below zero.
  static bool debit(Connection& transaction, std::int64_t customer_id, std::int64_t cents,
                    std::string_view type, std::string_view memo = {});
  // Adds cents (>= 0) to the balance.
  static void credit(Connection& transaction, std::int64_t customer_id, std::int64_t cents,
                     std::string_view type, std::string_view memo = {});

  // Only the given customer's entries, newest first; `before_id` continues
  // after the last entry of the previous page.
  LedgerPage ledger(std::int64_t customer_id, int limit, std::optional<std::int64_t> before_id) const;

  // ------------------------------------------------------------- recharges --

  // Recharge order ids are "R" followed by digits; storefront order ids never
  // take this form, so a payment callback can tell the two apart.
  static bool is_recharge_id(std::string_view id);

  // Records an unpaid recharge and returns it.
  Recharge create_recharge(std::int64_t customer_id, std::int64_t amount_cents, std::string_view pay_method,
                           std::optional<std::string> pay_currency = std::nullopt);
  std::optional<Recharge> recharge(const std::string& order_id) const;
  // Forgets a recharge whose payment could not be opened (never a credited one).
  void drop_recharge(const std::string& order_id);

  // The payment of a recharge arrived (provider callback, sandbox pay control):
  // credits the customer exactly once, however often or concurrently it is
  // called. `unknown` when no recharge has this id.
  SettleOutcome settle_recharge(const std::string& order_id);

 private:
  std::string start_session(Connection& c, std::int64_t customer_id);
  Login::Outcome use_code(Connection& c, const std::string& email, CodePurpose purpose,
                          const std::string& code);
  Login::Outcome verify_password_counted(const std::string& email, const std::optional<std::string>& hash,
                                         const std::string& password);

  Database& db_;
  Clock clock_ = now_ms;
  std::int64_t session_idle_ms_ = 720LL * 3600 * 1000;
  int code_requests_per_client_minute_ = 5;
  int code_requests_per_minute_ = 300;
};

}  // namespace morvik::store
