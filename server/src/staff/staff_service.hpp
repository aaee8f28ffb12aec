// Staff members, their admin tokens and their sign-in by password or mailed
// code. Staff are an identity of their own: no customer account, session or
// code ever opens the console.
//
// Nothing secret is stored in the clear: admin tokens (256 random bits) as
// SHA-256, passwords as Argon2id, login codes as HMAC-SHA-256 under a key that
// lives only in this process's memory - a copied database cannot be searched
// for codes, and a restart merely voids the codes still out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/identity.hpp"
#include "mail/mail_transport.hpp"
#include "store/database.hpp"

namespace morvik::staff {

struct StaffRecord {
  std::int64_t id = 0;
  std::string email;  // trimmed, lower case
  bool has_password = false;
  std::int64_t created_at = 0;
};

// How a sign-in went; `token` and `email` only when ok.
struct SignIn {
  enum Outcome {
    ok,
    wrong,      // wrong password or code (unknown addresses alike)
    invalid,    // no live code: never asked, used, expired or out of tries
    throttled,  // too many failed passwords from this client: wait
  } outcome = ok;
  std::string token{};
  std::string email{};
  std::int64_t wait_seconds = 0;
};

struct CodeRequest {
  enum Outcome { sent, too_soon, too_busy, send_failed } outcome = sent;
  std::int64_t wait_seconds = 0;
};

// What the members commands report.
enum class Change { done, exists, unknown };

class StaffService : public access::StaffVerifier {
 public:
  using Clock = std::function<std::int64_t()>;  // ms since the epoch

  static constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;
  static constexpr std::int64_t kCodeRequestGapMs = 60 * 1000;  // per address
  static constexpr int kCodeAttempts = 5;
  static constexpr std::int64_t kDefaultIdleMs = 12LL * 3600 * 1000;
  // Failed passwords per address and client before each further try waits,
  // doubling from 2 s up to 15 minutes; the owner elsewhere is not held up.
  static constexpr int kFreePasswordFailures = 3;
  static constexpr std::int64_t kMaxPasswordDelayMs = 15 * 60 * 1000;
  static constexpr std::size_t kPasswordMin = 8;
  static constexpr std::size_t kPasswordMax = 128;

  StaffService(store::Database& db, mail::MailTransport& mail);

  // Tests move time; the service keeps the system clock.
  void set_clock(Clock clock) { clock_ = std::move(clock); }
  std::int64_t now() const { return clock_(); }
  // An admin token lapses after this long unused.
  void set_idle_ms(std::int64_t ms) { idle_ms_ = ms; }
  void set_code_requests_per_client_minute(int cap) { code_requests_per_client_minute_ = cap; }
  void set_code_requests_per_minute(int cap) { code_requests_per_minute_ = cap; }

  // ------------------------------------------------------------- members --
  // Throw std::invalid_argument with a message for the operator on a bad
  // address or password (see password_problem).

  Change add(const std::string& email, const std::optional<std::string>& password);
  // A member who signs in by mailed code; nothing changes when present.
  void ensure_code_member(const std::string& email);
  // Sets the password and ends the member's sessions.
  Change set_password(const std::string& email, const std::string& password);
  Change remove(const std::string& email);
  std::vector<StaffRecord> list() const;
  std::optional<StaffRecord> member(const std::string& email) const;

  // Trimmed and lower case; checked_email throws std::invalid_argument when
  // the address is malformed.
  static std::string normalised_email(const std::string& email);
  static std::string checked_email(const std::string& email);
  // Empty when the password is acceptable, else why not.
  static std::string password_problem(const std::string& password);

  // ------------------------------------------------------------- sign-in --

  SignIn login_with_password(const std::string& email, const std::string& password, std::string_view client);
  // Asked for any address, a code is recorded alike and the same limits
  // hold; only a staff member's code is mailed.
  CodeRequest send_code(const std::string& email, std::string_view locale, std::string_view client);
  SignIn login_with_code(const std::string& email, const std::string& code);

  // A new admin token for a member proven elsewhere (Lark); the second form
  // inside the caller's write transaction.
  std::string open_session(std::int64_t staff_id);
  std::string open_session(store::Connection& transaction, std::int64_t staff_id);
  // The token stops working at once; unknown tokens are ignored.
  void logout(std::string_view bearer_token);

  // The member behind a live admin token ("Bearer " prefix allowed). A hit
  // moves the idle expiry forward, which may write.
  std::optional<access::StaffMember> verify(std::string_view bearer_token) const override;

 private:
  std::string code_hash(const std::string& email, std::string_view code) const;

  store::Database& db_;
  mail::MailTransport& mail_;
  Clock clock_;
  std::int64_t idle_ms_ = kDefaultIdleMs;
  int code_requests_per_client_minute_ = 5;
  int code_requests_per_minute_ = 300;
  const std::string code_key_;
};

// "Bearer abc" or "abc" -> "abc".
std::string_view bearer_token_of(std::string_view header);

}  // namespace morvik::staff
