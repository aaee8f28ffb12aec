// Customer accounts, their sessions, login codes, passwords and the US-dollar
// wallet, as rows. What the rules are - how long a code lives, how often one
// may be asked for, when a session ends - is the accounts service's
// (accounts/account_service.hpp); this store keeps the rows it decides on.
//
// Money is integer cents. Every balance change writes a ledger entry (delta
// and balance after) in the same transaction as the change itself, so the sum
// of a customer's ledger always equals the balance.
//
// Secrets arrive already hashed: session tokens and login codes as SHA-256,
// passwords as Argon2id strings. Nothing here sees them in the clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shop/customer.hpp"
#include "shop/payment_method.hpp"
#include "store/database.hpp"

namespace morvik::store {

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
  std::string order_id;
  std::int64_t customer_id = 0;
  std::int64_t amount_cents = 0;
  shop::PaymentMethod method = shop::PaymentMethod::wechat;
  std::optional<std::string> pay_currency;
  bool credited = false;
  std::int64_t created_at = 0;
};

enum class SettleOutcome { settled, already_settled, unknown };

enum class CodePurpose { login, reset };

struct StoredCode {
  std::string hash;
  std::int64_t attempts = 0;
  std::int64_t expires_at = 0;
};

// Code requests in a window: how many, and when the oldest of them was.
struct RequestCount {
  std::int64_t count = 0;
  std::int64_t oldest_at = 0;
};

struct PasswordRecord {
  std::int64_t customer_id = 0;
  std::string email;
  std::optional<std::string> hash;  // none: the account has no password
};

struct PasswordFailures {
  std::int64_t failures = 0;
  std::int64_t window_start = 0;
};

class AccountStore {
 public:
  explicit AccountStore(Database& db) : db_(db) {}

  // ------------------------------------------------------------ customers --

  std::optional<shop::Customer> customer_by_id(std::int64_t id) const;
  std::optional<shop::Customer> customer_by_email(const std::string& email) const;

  // Trimmed and lower case.
  static std::string normalise_email(std::string_view email);
  // No spaces, one "@" with text before it, and after it text, ".", text.
  static bool is_valid_email(std::string_view email);

  // Inside the caller's write transaction (Database::write hands the writer
  // Connection): the customer id for the address, registering the address
  // when no account exists yet. A paid order calls this so the customer's
  // address becomes an account.
  static std::int64_t ensure_customer(Connection& transaction, const std::string& email);

  // ------------------------------------------------------------- sessions --

  // Drops sessions that ended by `now` and starts one.
  static void start_session(Connection& transaction, std::string_view token_hash, std::int64_t customer_id,
                            std::int64_t now, std::int64_t expires_at);
  // The session's customer and when the session ends; nothing for an unknown hash.
  struct Session {
    shop::Customer customer;
    std::int64_t expires_at = 0;
  };
  std::optional<Session> session(std::string_view token_hash) const;
  // Moves a session's end; false when it had already ended at `now`.
  bool extend_session(std::string_view token_hash, std::int64_t now, std::int64_t expires_at);
  void end_session(std::string_view token_hash);
  static void end_sessions_of(Connection& transaction, std::int64_t customer_id);

  // ---------------------------------------------------------- login codes --

  static std::optional<StoredCode> code(Connection& connection, const std::string& email,
                                        CodePurpose purpose);
  // A live (unexpired) code of the purpose exists.
  bool has_live_code(const std::string& email, CodePurpose purpose, std::int64_t now) const;
  // Replaces any earlier code of the purpose.
  static void put_code(Connection& transaction, const std::string& email, CodePurpose purpose,
                       std::string_view hash, std::int64_t now, std::int64_t expires_at);
  static void count_code_attempt(Connection& transaction, const std::string& email, CodePurpose purpose,
                                 std::int64_t attempts);
  static void delete_code(Connection& transaction, const std::string& email, CodePurpose purpose);
  static void delete_expired_codes(Connection& transaction, std::int64_t now);

  // Who asked for codes when, for the request limits.
  static void record_code_request(Connection& transaction, const std::string& email, std::int64_t now,
                                  std::string_view client);
  static void forget_code_requests_until(Connection& transaction, std::int64_t until);
  static std::optional<std::int64_t> last_code_request(Connection& connection, const std::string& email);
  // Requests after `since`, of one client or (without one) of everyone.
  static RequestCount code_requests_since(Connection& connection, std::int64_t since,
                                          std::optional<std::string_view> client);
  // Takes back the address's newest request (its code could not be mailed).
  static void drop_last_code_request(Connection& transaction, const std::string& email);

  // ------------------------------------------------------------ passwords --

  std::optional<PasswordRecord> password_by_email(const std::string& email) const;
  std::optional<PasswordRecord> password_by_id(std::int64_t customer_id) const;
  static void set_password_hash(Connection& transaction, std::int64_t customer_id, std::string_view hash);

  std::optional<PasswordFailures> password_failures(const std::string& email) const;
  // One more failure; a window older than `window_ms` starts again at one.
  void count_password_failure(const std::string& email, std::int64_t now, std::int64_t window_ms);
  static void clear_password_failures(Connection& transaction, const std::string& email);

  // Failed logins of one client for one account (`kind`: "password" or a
  // code purpose): how many, and when the last one was.
  struct ClientFailures {
    std::int64_t failures = 0;
    std::int64_t last_at = 0;
  };
  static ClientFailures client_failures(Connection& connection, std::string_view kind, std::string_view email,
                                        std::string_view client);
  static void count_client_failure(Connection& transaction, std::string_view kind, std::string_view email,
                                   std::string_view client, std::int64_t now);
  // All clients of the account (a new code, a login that worked), or one.
  static void clear_client_failures(Connection& transaction, std::string_view kind, std::string_view email,
                                    std::optional<std::string_view> client = std::nullopt);
  static void forget_client_failures_until(Connection& transaction, std::int64_t until);

  // --------------------------------------------------------------- wallet --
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

  // ------------------------------------------------------------ recharges --

  // False, and nothing written, when the order id is taken.
  bool insert_recharge(const Recharge& recharge);
  std::optional<Recharge> recharge(const std::string& order_id) const;
  // Forgets a recharge whose payment could not be opened (never a credited one).
  void drop_recharge(const std::string& order_id);
  // Credits the recharge's customer exactly once, however often or
  // concurrently it is called. `unknown` when no recharge has this id.
  SettleOutcome settle_recharge(const std::string& order_id, std::int64_t now);

 private:
  Database& db_;
};

}  // namespace morvik::store
