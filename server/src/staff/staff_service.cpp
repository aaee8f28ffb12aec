/*
 * Keeps staff members and their sign-ins in the database. The member commands validate an address
 * and password before writing. Both sign-in paths, password and mailed code, end in start_session,
 * which stores only the SHA-256 of a fresh random token. verify maps a bearer token back to a
 * member and slides its idle expiry. Rate state lives in the tables staff_password_failures,
 * staff_code_requests and staff_login_codes. Each limit check and the write that records it share
 * one db_.write, while password hashing and mailing run outside any transaction.
 */
#include "staff/staff_service.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "staff/token_crypto.hpp"
#include "store/account_store.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace morvik::staff {

using store::Connection;

namespace {

// Failed passwords older than this no longer count.
constexpr std::int64_t kFailureMemoryMs = 24LL * 3600 * 1000;

// Returns libsodium's self-describing hash string, with salt and limits embedded, so
// password_matches needs no stored parameters.
std::string hash_password(const std::string& password) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool password_matches(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Unknown addresses and members without a password still pay for one
// verification, so the time a failure takes tells no one who is staff.
const std::string& decoy_password_hash() {
  // Built once, on first use, from a random token that is never kept, so its only job is to cost
  // one real verification.
  static const std::string hash = hash_password(crypto::random_token());
  return hash;
}

// Worked values: failures 0 to 2 wait 0; 3 waits 2000 ms; 4 waits 4000 ms; 11 waits 512,000 ms; 12
// would give 1,024,000 ms, which is capped at 900,000. Clamping the shift at 20 keeps it far from
// overflow.
std::int64_t password_delay_ms(std::int64_t failures) {
  if (failures < StaffService::kFreePasswordFailures) return 0;
  std::int64_t doublings = std::min<std::int64_t>(failures - StaffService::kFreePasswordFailures, 20);
  return std::min(std::int64_t{2000} << doublings, StaffService::kMaxPasswordDelayMs);
}

// Rounds up and never reports zero: 1500 ms gives 2 s, and 0 ms gives 1 s.
std::int64_t ceil_seconds(std::int64_t ms) {
  return std::max<std::int64_t>(1, (ms + 999) / 1000);
}

struct CodeMail {
  const char* subject;
  const char* text;
};
const CodeMail kCodeMailZh{"云栈铺后台登录验证码",
                           "你的后台登录验证码是 {code}，10 分钟内有效，仅可使用一次。\n"
                           "如果不是你本人操作，请忽略这封邮件，并留意后台账号的安全。"};
const CodeMail kCodeMailEn{
    "Your Zentro console login code",
    "Your console login code is {code}. It is valid for 10 minutes and works once.\n"
    "If you did not ask for it, ignore this mail and keep an eye on your staff account."};

// Only the first "{code}" is replaced.
std::string with_code(std::string text, const std::string& code) {
  text.replace(text.find("{code}"), 6, code);
  return text;
}

// Expired sessions are swept on each new sign-in. Only the token's hash is stored, and the raw
// token goes back to the caller alone. The session starts with last_used_at equal to created_at
// and expires idle_ms later.
std::string start_session(Connection& c, std::int64_t staff_id, std::int64_t now, std::int64_t idle_ms) {
  c.prepare("DELETE FROM staff_sessions WHERE expires_at <= ?1").bind(1, now).run();
  std::string token = crypto::random_token();
  c.prepare(
       "INSERT INTO staff_sessions (token_hash, staff_id, created_at, last_used_at, expires_at) "
       "VALUES (?1, ?2, ?3, ?3, ?4)")
      .bind(1, crypto::sha256_hex(token))
      .bind(2, staff_id)
      .bind(3, now)
      .bind(4, now + idle_ms)
      .run();
  return token;
}

// Expects the column order id, email, has-password flag, created_at, which both SELECTs in list
// and member keep.
StaffRecord read_member(store::Statement& stmt) {
  return StaffRecord{stmt.integer(0), stmt.text(1), stmt.integer(2) != 0, stmt.integer(3)};
}

}  // namespace

// The scheme is matched without regard to case, and spaces are trimmed before and after it. "
// BEARER abc " gives "abc". A header shorter than 7 characters keeps its text, trimmed.
std::string_view bearer_token_of(std::string_view header) {
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  if (header.size() >= 7) {
    std::string scheme(header.substr(0, 7));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme == "bearer ") header.remove_prefix(7);
  }
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
  return header;
}

// clock_ is the system clock until set_clock replaces it. code_key_ is drawn per instance, so two
// services over one database cannot check each other's codes.
StaffService::StaffService(store::Database& db, mail::MailTransport& mail)
    : db_(db), mail_(mail), clock_(store::now_ms), code_key_(crypto::random_key()) {}

// The newline separates address from code, so a code hashed for one address never matches under
// another.
std::string StaffService::code_hash(const std::string& email, std::string_view code) const {
  return crypto::hmac_sha256_hex(code_key_, email + "\n" + std::string(code));
}

// ------------------------------------------------------------------ members --

std::string StaffService::normalised_email(const std::string& email) {
  return store::AccountStore::normalise_email(email);
}

// The normalised form is validated, but the error message quotes the input as given.
std::string StaffService::checked_email(const std::string& email) {
  std::string address = normalised_email(email);
  if (!store::AccountStore::is_valid_email(address))
    throw std::invalid_argument("not a valid e-mail address: " + email);
  return address;
}

std::string StaffService::password_problem(const std::string& password) {
  // Lengths count code points, not bytes: eight CJK characters are 24 bytes but pass as 8.
  std::size_t length = util::count_code_points(password);
  if (length < kPasswordMin) return "a password needs at least 8 characters";
  if (length > kPasswordMax) return "a password may have at most 128 characters";
  return {};
}

Change StaffService::add(const std::string& email, const std::optional<std::string>& password) {
  const std::string address = checked_email(email);
  std::optional<std::string> hash;
  if (password) {
    if (auto problem = password_problem(*password); !problem.empty()) throw std::invalid_argument(problem);
    // Checked only when a password is given. Code-only members go straight to the insert, which
    // reports duplicates by itself.
    if (member(address)) return Change::exists;  // spare the hashing
    hash = hash_password(*password);
  }
  return db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO staff (email, password_hash, created_at) VALUES (?1, ?2, ?3) "
         "ON CONFLICT (email) DO NOTHING")
        .bind(1, address)
        .bind(2, hash)
        .bind(3, now())
        .run();
    // DO NOTHING leaves changes() at 0 for an existing address, so a concurrent add of the same
    // address still reports exists.
    return c.changes() == 1 ? Change::done : Change::exists;
  });
}

void StaffService::ensure_code_member(const std::string& email) {
  add(email, std::nullopt);
}

Change StaffService::set_password(const std::string& email, const std::string& password) {
  const std::string address = checked_email(email);
  if (auto problem = password_problem(password); !problem.empty()) throw std::invalid_argument(problem);
  auto existing = member(address);
  // The hash is computed outside the transaction. The update then keys on the id, so a member
  // removed in between yields unknown.
  if (!existing) return Change::unknown;
  const std::string hash = hash_password(password);
  return db_.write([&](Connection& c) {
    c.prepare("UPDATE staff SET password_hash = ?2 WHERE id = ?1").bind(1, existing->id).bind(2, hash).run();
    if (c.changes() == 0) return Change::unknown;
    // Whoever knew the old password loses what it opened.
    c.prepare("DELETE FROM staff_sessions WHERE staff_id = ?1").bind(1, existing->id).run();
    // Clears the failure counts of every client for this address, not just one.
    c.prepare("DELETE FROM staff_password_failures WHERE email = ?1").bind(1, address).run();
    return Change::done;
  });
}

Change StaffService::remove(const std::string& email) {
  const std::string address = normalised_email(email);
  return db_.write([&](Connection& c) {
    // Sessions and Lark sign-ins go with the member (ON DELETE CASCADE).
    c.prepare("DELETE FROM staff WHERE email = ?1").bind(1, address).run();
    // Only normalised, not validated, so a malformed address simply reports unknown.
    return c.changes() == 1 ? Change::done : Change::unknown;
  });
}

std::vector<StaffRecord> StaffService::list() const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT id, email, password_hash IS NOT NULL, created_at FROM staff ORDER BY email COLLATE NOCASE");
    std::vector<StaffRecord> out;
    while (stmt.step()) out.push_back(read_member(stmt));
    return out;
  });
}

std::optional<StaffRecord> StaffService::member(const std::string& email) const {
  const std::string address = normalised_email(email);
  return db_.read([&](Connection& c) -> std::optional<StaffRecord> {
    auto stmt =
        c.prepare("SELECT id, email, password_hash IS NOT NULL, created_at FROM staff WHERE email = ?1");
    stmt.bind(1, address);
    if (!stmt.step()) return std::nullopt;
    return read_member(stmt);
  });
}

// ------------------------------------------------------------------ sign-in --

SignIn StaffService::login_with_password(const std::string& email, const std::string& password,
                                         std::string_view client) {
  const std::string address = normalised_email(email);
  const std::int64_t at = now();
  // The attempt counts as failed before the password is checked, so that
  // requests sent side by side cannot slip past the delay; success forgets it.
  const std::int64_t wait_ms = db_.write([&](Connection& c) -> std::int64_t {
    auto stmt = c.prepare(
        "SELECT failures, last_failed_at FROM staff_password_failures WHERE email = ?1 AND client = ?2");
    stmt.bind(1, address).bind(2, client);
    std::int64_t failures = 0;
    // A failure row older than 24 hours is treated as absent: failures stays 0 and the upsert
    // below restarts the count at 1.
    if (stmt.step() && at - stmt.integer(1) < kFailureMemoryMs) {
      failures = stmt.integer(0);
      std::int64_t ready_at = stmt.integer(1) + password_delay_ms(failures);
      // Example: 3 failures, the last at t. An attempt at t+500 ms is refused with ready_at - at =
      // 1500 ms, which is reported as 2 s. Nothing is recorded, so waiting out the delay is not
      // counted as a failure.
      if (at < ready_at) return ready_at - at;
    }
    // Records this attempt as failure number failures+1 at time at, replacing any stale row.
    c.prepare(
         "INSERT INTO staff_password_failures (email, client, failures, last_failed_at) VALUES (?1, ?2, ?3, "
         "?4) "
         "ON CONFLICT (email, client) DO UPDATE SET failures = excluded.failures, "
         "last_failed_at = excluded.last_failed_at")
        .bind(1, address)
        .bind(2, client)
        .bind(3, failures + 1)
        .bind(4, at)
        .run();
    return 0;
  });
  // A throttled attempt never reaches the password check.
  if (wait_ms > 0) return SignIn{SignIn::throttled, {}, {}, ceil_seconds(wait_ms)};

  struct Account {
    std::int64_t id;
    std::optional<std::string> hash;
  };
  auto account = db_.read([&](Connection& c) -> std::optional<Account> {
    auto stmt = c.prepare("SELECT id, password_hash FROM staff WHERE email = ?1");
    stmt.bind(1, address);
    if (!stmt.step()) return std::nullopt;
    return Account{stmt.integer(0), stmt.optional_text(1)};
  });
  // Unknown addresses and members without a password run the decoy verification and always count
  // as wrong.
  const bool matches = account && account->hash ? password_matches(*account->hash, password)
                                                : (password_matches(decoy_password_hash(), password), false);
  if (!matches) return SignIn{SignIn::wrong};

  std::string token = db_.write([&](Connection& c) {
    c.prepare("DELETE FROM staff_password_failures WHERE email = ?1 AND client = ?2")
        .bind(1, address)
        .bind(2, client)
        .run();
    // account is set here, because matches is true only when an account with a hash was found.
    return start_session(c, account->id, now(), idle_ms_);
  });
  log::info("staff.signed-in", "staff=" + std::to_string(account->id) + " method=password");
  return SignIn{SignIn::ok, std::move(token), address};
}

CodeRequest StaffService::send_code(const std::string& email, std::string_view locale,
                                    std::string_view client) {
  const std::string address = normalised_email(email);
  const std::int64_t at = now();
  std::string code;
  // Checks run in a fixed order: the per-address gap first, then the per-client cap, then the
  // global cap. A refusal returns before anything is recorded.
  CodeRequest refusal = db_.write([&](Connection& c) -> CodeRequest {
    const std::int64_t minute_ago = at - 60 * 1000;
    // Request rows are kept for max(kCodeRequestGapMs, 60 s), so both the per-address gap and the
    // one-minute windows still see every row they need.
    c.prepare("DELETE FROM staff_code_requests WHERE created_at <= ?1")
        .bind(1, at - std::max<std::int64_t>(kCodeRequestGapMs, 60 * 1000))
        .run();
    c.prepare("DELETE FROM staff_login_codes WHERE expires_at <= ?1").bind(1, at).run();

    auto last = c.prepare("SELECT MAX(created_at) FROM staff_code_requests WHERE email = ?1");
    last.bind(1, address);
    // Example: the last request for this address was at t and this one is at t+20 s, so the reply
    // is too_soon with 40 s to wait.
    if (last.step() && !last.is_null(0) && at - last.integer(0) < kCodeRequestGapMs)
      return CodeRequest{CodeRequest::too_soon, ceil_seconds(last.integer(0) + kCodeRequestGapMs - at)};
    auto mine = c.prepare(
        "SELECT COUNT(*), MIN(created_at) FROM staff_code_requests WHERE client = ?1 AND created_at > ?2");
    mine.bind(1, client).bind(2, minute_ago);
    // The wait lasts until the oldest request in the window is a minute old and drops out.
    if (mine.step() && mine.integer(0) >= code_requests_per_client_minute_)
      return CodeRequest{CodeRequest::too_busy, ceil_seconds(mine.integer(1) + 60 * 1000 - at)};
    auto all = c.prepare("SELECT COUNT(*), MIN(created_at) FROM staff_code_requests WHERE created_at > ?1");
    all.bind(1, minute_ago);
    if (all.step() && all.integer(0) >= code_requests_per_minute_)
      return CodeRequest{CodeRequest::too_busy, ceil_seconds(all.integer(1) + 60 * 1000 - at)};

    c.prepare("INSERT INTO staff_code_requests (email, client, created_at) VALUES (?1, ?2, ?3)")
        .bind(1, address)
        .bind(2, client)
        .bind(3, at)
        .run();
    code = crypto::random_digits(6);
    // REPLACE voids any earlier code for the address and resets its attempts to 0.
    c.prepare(
         "INSERT OR REPLACE INTO staff_login_codes (email, code_hash, attempts, created_at, expires_at) "
         "VALUES (?1, ?2, 0, ?3, ?4)")
        .bind(1, address)
        .bind(2, code_hash(address, code))
        .bind(3, at)
        .bind(4, at + kCodeLifetimeMs)
        .run();
    return CodeRequest{CodeRequest::sent};
  });
  // Unknown addresses return the same sent outcome with nothing mailed, after the same limits and
  // recording as members.
  if (refusal.outcome != CodeRequest::sent || !member(address)) return refusal;

  // Any locale other than exactly "en" gets the default text.
  const CodeMail& mail = locale == "en" ? kCodeMailEn : kCodeMailZh;
  try {
    mail_.send(store::Mail{address, mail.subject, with_code(mail.text, code), at, true});
  } catch (const std::exception& e) {
    // Taken back, so the member may ask again at once.
    db_.write([&](Connection& c) {
      c.prepare("DELETE FROM staff_login_codes WHERE email = ?1").bind(1, address).run();
      // Removes only the newest request row for the address, the one just written, so the
      // per-address gap no longer applies.
      c.prepare(
           "DELETE FROM staff_code_requests WHERE id = "
           "(SELECT id FROM staff_code_requests WHERE email = ?1 ORDER BY created_at DESC, id DESC LIMIT 1)")
          .bind(1, address)
          .run();
    });
    log::error("mail.failure", std::string("reason=\"") + e.what() + "\"");
    return CodeRequest{CodeRequest::send_failed};
  }
  return CodeRequest{CodeRequest::sent};
}

SignIn StaffService::login_with_code(const std::string& email, const std::string& code) {
  const std::string address = normalised_email(email);
  SignIn result = db_.write([&](Connection& c) -> SignIn {
    auto stmt = c.prepare("SELECT code_hash, attempts, expires_at FROM staff_login_codes WHERE email = ?1");
    stmt.bind(1, address);
    if (!stmt.step()) return SignIn{SignIn::invalid};
    const std::string stored = stmt.text(0);
    // Counts this try. With a stored count of 4, this fifth wrong try reaches kCodeAttempts and
    // deletes the code.
    const std::int64_t attempts = stmt.integer(1) + 1;
    const bool expired = stmt.integer(2) <= now();
    auto forget = [&] { c.prepare("DELETE FROM staff_login_codes WHERE email = ?1").bind(1, address).run(); };
    if (expired) {
      forget();
      return SignIn{SignIn::invalid};
    }
    // A match is checked before the attempt limit, so a correct code on the last allowed try still
    // signs in.
    if (crypto::same_text(stored, code_hash(address, code))) {
      forget();  // single use
      auto staff = c.prepare("SELECT id FROM staff WHERE email = ?1");
      staff.bind(1, address);
      // A code recorded for a non-member matches but opens nothing, and the code is already
      // consumed.
      if (!staff.step()) return SignIn{SignIn::invalid};
      return SignIn{SignIn::ok, start_session(c, staff.integer(0), now(), idle_ms_), address};
    }
    if (attempts >= kCodeAttempts) {
      forget();
      return SignIn{SignIn::invalid};
    }
    c.prepare("UPDATE staff_login_codes SET attempts = ?2 WHERE email = ?1")
        .bind(1, address)
        .bind(2, attempts)
        .run();
    return SignIn{SignIn::wrong};
  });
  if (result.outcome == SignIn::ok) log::info("staff.signed-in", "method=code");
  return result;
}

std::string StaffService::open_session(std::int64_t staff_id) {
  return db_.write([&](Connection& c) { return open_session(c, staff_id); });
}

// Shares the caller's transaction, so the session is written only if the caller's writes commit.
std::string StaffService::open_session(Connection& transaction, std::int64_t staff_id) {
  return start_session(transaction, staff_id, now(), idle_ms_);
}

void StaffService::logout(std::string_view bearer_token) {
  std::string_view token = bearer_token_of(bearer_token);
  // Text that is not token-shaped is ignored without touching the database.
  if (!crypto::is_token_shaped(token)) return;
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM staff_sessions WHERE token_hash = ?1").bind(1, crypto::sha256_hex(token)).run();
  });
}

std::optional<shop::StaffMember> StaffService::verify(std::string_view bearer_token) const {
  std::string_view token = bearer_token_of(bearer_token);
  if (!crypto::is_token_shaped(token)) return std::nullopt;
  const std::string hash = crypto::sha256_hex(token);
  const std::int64_t at = now();
  struct Hit {
    shop::StaffMember member;
    std::int64_t last_used_at;
  };
  auto hit = db_.read([&](Connection& c) -> std::optional<Hit> {
    auto stmt = c.prepare(
        "SELECT s.staff_id, m.email, s.last_used_at FROM staff_sessions s JOIN staff m ON m.id = s.staff_id "
        "WHERE s.token_hash = ?1 AND s.expires_at > ?2");
    stmt.bind(1, hash).bind(2, at);
    if (!stmt.step()) return std::nullopt;
    return Hit{shop::StaffMember{stmt.integer(0), stmt.text(1)}, stmt.integer(2)};
  });
  if (!hit) return std::nullopt;
  // Moving the expiry on every request would make each one a write.
  if (at - hit->last_used_at >= std::min<std::int64_t>(60 * 1000, idle_ms_ / 10)) {
    // Writes at most once per min(60 s, idle/10). Under the default 12-hour idle that is once a
    // minute per token. The UPDATE's expires_at guard stops a session that expired after the read
    // from being revived.
    db_.write([&](Connection& c) {
      c.prepare(
           "UPDATE staff_sessions SET last_used_at = ?2, expires_at = ?3 "
           "WHERE token_hash = ?1 AND expires_at > ?2")
          .bind(1, hash)
          .bind(2, at)
          .bind(3, at + idle_ms_)
          .run();
    });
  }
  return hit->member;
}

}  // namespace morvik::staff
