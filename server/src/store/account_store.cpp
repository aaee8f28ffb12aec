#include "store/account_store.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace morvik::store {

namespace {

void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

std::string sha256_hex(std::string_view text) {
  ensure_sodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string random_token() {
  ensure_sodium();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

std::string random_digits(int count) {
  ensure_sodium();
  std::string digits;
  for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return digits;
}

bool is_token_shaped(std::string_view token) {
  return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string_view purpose_name(CodePurpose purpose) {
  return purpose == CodePurpose::login ? "login" : "reset";
}

// Binds the code to its address and purpose, so a code never works elsewhere.
std::string code_hash(const std::string& email, CodePurpose purpose, std::string_view code) {
  return sha256_hex(std::string(purpose_name(purpose)) + "\n" + email + "\n" + std::string(code));
}

bool same_hash(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hash_password(const std::string& password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool password_matches(const std::string& hash, const std::string& password) {
  ensure_sodium();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Addresses without a password still pay for one verification, so the time a
// failed login takes does not tell registered addresses apart.
const std::string& decoy_password_hash() {
  static const std::string hash = hash_password(random_token());
  return hash;
}

Customer read_customer(Statement& stmt) {
  return Customer{stmt.integer(0), stmt.text(1), stmt.integer(2), stmt.integer(3) != 0};
}

std::int64_t ceil_seconds(std::int64_t ms) {
  return std::max<std::int64_t>(1, (ms + 999) / 1000);
}

}  // namespace

// ---------------------------------------------------------------- customers --

std::string AccountStore::normalise_email(std::string_view email) {
  auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!email.empty() && is_space(static_cast<unsigned char>(email.front()))) email.remove_prefix(1);
  while (!email.empty() && is_space(static_cast<unsigned char>(email.back()))) email.remove_suffix(1);
  std::string out(email);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool AccountStore::is_valid_email(std::string_view email) {
  if (email.size() > 254) return false;
  for (unsigned char c : email)
    if (std::isspace(c) || c < 0x20) return false;
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos)
    return false;
  auto domain = email.substr(at + 1);
  auto dot = domain.find('.', 1);
  return dot != std::string_view::npos && dot + 1 < domain.size();
}

std::optional<Customer> AccountStore::customer_by_id(std::int64_t id) const {
  return db_.read([&](Connection& c) -> std::optional<Customer> {
    auto stmt =
        c.prepare("SELECT id, email, balance_cents, password_hash IS NOT NULL FROM customers WHERE id = ?1");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    return read_customer(stmt);
  });
}

std::optional<Customer> AccountStore::customer_by_email(const std::string& email) const {
  std::string address = normalise_email(email);
  return db_.read([&](Connection& c) -> std::optional<Customer> {
    auto stmt = c.prepare(
        "SELECT id, email, balance_cents, password_hash IS NOT NULL FROM customers WHERE email = ?1");
    stmt.bind(1, address);
    if (!stmt.step()) return std::nullopt;
    return read_customer(stmt);
  });
}

std::int64_t AccountStore::ensure_customer(Connection& c, const std::string& email) {
  std::string address = normalise_email(email);
  c.prepare("INSERT INTO customers (email, created_at) VALUES (?1, ?2) ON CONFLICT (email) DO NOTHING")
      .bind(1, address)
      .bind(2, now_ms())
      .run();
  auto stmt = c.prepare("SELECT id FROM customers WHERE email = ?1");
  stmt.bind(1, address);
  if (!stmt.step()) throw StoreError("customer vanished while being registered");
  return stmt.integer(0);
}

// ----------------------------------------------------------------- sessions --

std::string AccountStore::start_session(Connection& c, std::int64_t customer_id) {
  std::int64_t now = clock_();
  c.prepare("DELETE FROM customer_sessions WHERE expires_at <= ?1").bind(1, now).run();
  std::string token = random_token();
  c.prepare(
       "INSERT INTO customer_sessions (token_hash, customer_id, created_at, expires_at) VALUES (?1, ?2, ?3, "
       "?4)")
      .bind(1, sha256_hex(token))
      .bind(2, customer_id)
      .bind(3, now)
      .bind(4, now + session_idle_ms_)
      .run();
  return token;
}

std::string AccountStore::create_session(std::int64_t customer_id) {
  return db_.write([&](Connection& c) { return start_session(c, customer_id); });
}

void AccountStore::end_session(const std::string& token) {
  if (!is_token_shaped(token)) return;
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM customer_sessions WHERE token_hash = ?1").bind(1, sha256_hex(token)).run();
  });
}

std::optional<Customer> AccountStore::customer_by_token(const std::string& token) {
  if (!is_token_shaped(token)) return std::nullopt;
  const std::string hash = sha256_hex(token);
  const std::int64_t now = clock_();
  struct Found {
    Customer customer;
    std::int64_t expires_at;
  };
  auto found = db_.read([&](Connection& c) -> std::optional<Found> {
    auto stmt = c.prepare(
        "SELECT c.id, c.email, c.balance_cents, c.password_hash IS NOT NULL, s.expires_at "
        "FROM customer_sessions s JOIN customers c ON c.id = s.customer_id WHERE s.token_hash = ?1");
    stmt.bind(1, hash);
    if (!stmt.step()) return std::nullopt;
    return Found{read_customer(stmt), stmt.integer(4)};
  });
  if (!found || found->expires_at <= now) return std::nullopt;
  // Moving the expiry costs a write; once a minute is precise enough for an
  // idle time counted in hours.
  if (now + session_idle_ms_ - found->expires_at >= 60 * 1000) {
    bool still_live = db_.write([&](Connection& c) {
      c.prepare("UPDATE customer_sessions SET expires_at = ?2 WHERE token_hash = ?1 AND expires_at > ?3")
          .bind(1, hash)
          .bind(2, now + session_idle_ms_)
          .bind(3, now)
          .run();
      return c.changes() == 1;
    });
    if (!still_live) return std::nullopt;
  }
  return found->customer;
}

// -------------------------------------------------------------- login codes --

CodeIssue AccountStore::issue_code(const std::string& email, CodePurpose purpose, std::string_view client) {
  const std::string address = normalise_email(email);
  return db_.write([&](Connection& c) {
    const std::int64_t now = clock_();
    const std::int64_t minute_ago = now - 60 * 1000;
    c.prepare("DELETE FROM login_code_requests WHERE created_at <= ?1")
        .bind(1, now - std::max<std::int64_t>(kCodeRequestGapMs, 60 * 1000))
        .run();
    c.prepare("DELETE FROM login_codes WHERE expires_at <= ?1").bind(1, now).run();

    auto last = c.prepare("SELECT MAX(created_at) FROM login_code_requests WHERE email = ?1");
    last.bind(1, address);
    if (last.step() && !last.is_null(0) && now - last.integer(0) < kCodeRequestGapMs)
      return CodeIssue{CodeIssue::too_soon, {}, ceil_seconds(last.integer(0) + kCodeRequestGapMs - now)};

    if (!client.empty()) {
      auto mine = c.prepare(
          "SELECT COUNT(*), MIN(created_at) FROM login_code_requests WHERE client = ?1 AND created_at > ?2");
      mine.bind(1, client).bind(2, minute_ago);
      if (mine.step() && mine.integer(0) >= code_requests_per_client_minute_)
        return CodeIssue{CodeIssue::too_busy, {}, ceil_seconds(mine.integer(1) + 60 * 1000 - now)};
    }
    auto recent =
        c.prepare("SELECT COUNT(*), MIN(created_at) FROM login_code_requests WHERE created_at > ?1");
    recent.bind(1, minute_ago);
    if (recent.step() && recent.integer(0) >= code_requests_per_minute_)
      return CodeIssue{CodeIssue::too_busy, {}, ceil_seconds(recent.integer(1) + 60 * 1000 - now)};

    c.prepare("INSERT INTO login_code_requests (email, created_at, client) VALUES (?1, ?2, ?3)")
        .bind(1, address)
        .bind(2, now)
        .bind(3, std::string(client))  // never null, also when empty
        .run();
    std::string code = random_digits(6);
    c.prepare(
         "INSERT OR REPLACE INTO login_codes (email, purpose, code_hash, attempts, created_at, expires_at) "
         "VALUES (?1, ?2, ?3, 0, ?4, ?5)")
        .bind(1, address)
        .bind(2, purpose_name(purpose))
        .bind(3, code_hash(address, purpose, code))
        .bind(4, now)
        .bind(5, now + kCodeLifetimeMs)
        .run();
    return CodeIssue{CodeIssue::issued, std::move(code), 0};
  });
}

void AccountStore::withdraw_code(const std::string& email, CodePurpose purpose) {
  const std::string address = normalise_email(email);
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM login_codes WHERE email = ?1 AND purpose = ?2")
        .bind(1, address)
        .bind(2, purpose_name(purpose))
        .run();
    c.prepare(
         "DELETE FROM login_code_requests WHERE id = "
         "(SELECT id FROM login_code_requests WHERE email = ?1 ORDER BY created_at DESC, id DESC LIMIT 1)")
        .bind(1, address)
        .run();
  });
}

Login::Outcome AccountStore::use_code(Connection& c, const std::string& address, CodePurpose purpose,
                                      const std::string& code) {
  auto stmt =
      c.prepare("SELECT code_hash, attempts, expires_at FROM login_codes WHERE email = ?1 AND purpose = ?2");
  stmt.bind(1, address).bind(2, purpose_name(purpose));
  if (!stmt.step()) return Login::invalid;
  const std::string stored = stmt.text(0);
  const std::int64_t attempts = stmt.integer(1) + 1;
  const bool expired = stmt.integer(2) <= clock_();
  auto forget = [&] {
    c.prepare("DELETE FROM login_codes WHERE email = ?1 AND purpose = ?2")
        .bind(1, address)
        .bind(2, purpose_name(purpose))
        .run();
  };
  if (expired) {
    forget();
    return Login::invalid;
  }
  if (same_hash(stored, code_hash(address, purpose, code))) {
    forget();  // single use
    return Login::ok;
  }
  if (attempts >= kCodeAttempts) {
    forget();
    return Login::invalid;
  }
  c.prepare("UPDATE login_codes SET attempts = ?3 WHERE email = ?1 AND purpose = ?2")
      .bind(1, address)
      .bind(2, purpose_name(purpose))
      .bind(3, attempts)
      .run();
  return Login::wrong;
}

Login AccountStore::login_with_code(const std::string& email, const std::string& code) {
  const std::string address = normalise_email(email);
  return db_.write([&](Connection& c) {
    auto outcome = use_code(c, address, CodePurpose::login, code);
    if (outcome != Login::ok) return Login{outcome, {}, {}};
    std::int64_t id = ensure_customer(c, address);
    return Login{Login::ok, start_session(c, id), address};
  });
}

Login AccountStore::reset_password(const std::string& email, const std::string& code,
                                   const std::string& new_password) {
  const std::string address = normalise_email(email);
  // Hashing is slow and needs memory; only spend it when a live code exists.
  bool live = db_.read([&](Connection& c) {
    auto stmt =
        c.prepare("SELECT 1 FROM login_codes WHERE email = ?1 AND purpose = 'reset' AND expires_at > ?2");
    stmt.bind(1, address).bind(2, clock_());
    return stmt.step();
  });
  if (!live) return Login{Login::invalid, {}, {}};
  const std::string hash = hash_password(new_password);
  return db_.write([&](Connection& c) {
    auto outcome = use_code(c, address, CodePurpose::reset, code);
    if (outcome != Login::ok) return Login{outcome, {}, {}};
    std::int64_t id = ensure_customer(c, address);
    c.prepare("UPDATE customers SET password_hash = ?2 WHERE id = ?1").bind(1, id).bind(2, hash).run();
    // Whoever knew the old password loses the sessions it opened.
    c.prepare("DELETE FROM customer_sessions WHERE customer_id = ?1").bind(1, id).run();
    c.prepare("DELETE FROM password_failures WHERE email = ?1").bind(1, address).run();
    return Login{Login::ok, start_session(c, id), address};
  });
}

// ---------------------------------------------------------------- passwords --

Login::Outcome AccountStore::verify_password_counted(const std::string& address,
                                                     const std::optional<std::string>& hash,
                                                     const std::string& password) {
  const std::int64_t now = clock_();
  bool locked = db_.read([&](Connection& c) {
    auto stmt = c.prepare("SELECT failures, window_start FROM password_failures WHERE email = ?1");
    stmt.bind(1, address);
    return stmt.step() && stmt.integer(0) >= kPasswordFailures && now < stmt.integer(1) + kPasswordPauseMs;
  });
  if (locked) return Login::locked;

  bool matches =
      hash ? password_matches(*hash, password) : (password_matches(decoy_password_hash(), password), false);
  db_.write([&](Connection& c) {
    if (matches) {
      c.prepare("DELETE FROM password_failures WHERE email = ?1").bind(1, address).run();
      return;
    }
    // A window opens with the first failure and closes a pause later.
    c.prepare(
         "INSERT INTO password_failures (email, failures, window_start) VALUES (?1, 1, ?2) "
         "ON CONFLICT (email) DO UPDATE SET "
         "failures = CASE WHEN window_start + ?3 <= ?2 THEN 1 ELSE failures + 1 END, "
         "window_start = CASE WHEN window_start + ?3 <= ?2 THEN ?2 ELSE window_start END")
        .bind(1, address)
        .bind(2, now)
        .bind(3, kPasswordPauseMs)
        .run();
  });
  return matches ? Login::ok : Login::wrong;
}

Login AccountStore::login_with_password(const std::string& email, const std::string& password) {
  const std::string address = normalise_email(email);
  struct Account {
    std::int64_t id;
    std::optional<std::string> hash;
  };
  auto account = db_.read([&](Connection& c) -> std::optional<Account> {
    auto stmt = c.prepare("SELECT id, password_hash FROM customers WHERE email = ?1");
    stmt.bind(1, address);
    if (!stmt.step()) return std::nullopt;
    return Account{stmt.integer(0), stmt.optional_text(1)};
  });
  auto outcome = verify_password_counted(address, account ? account->hash : std::nullopt, password);
  if (outcome != Login::ok) return Login{outcome, {}, {}};
  return Login{Login::ok, create_session(account->id), address};
}

Login::Outcome AccountStore::check_password(std::int64_t customer_id, const std::string& password) {
  auto account =
      db_.read([&](Connection& c) -> std::optional<std::pair<std::string, std::optional<std::string>>> {
        auto stmt = c.prepare("SELECT email, password_hash FROM customers WHERE id = ?1");
        stmt.bind(1, customer_id);
        if (!stmt.step()) return std::nullopt;
        return std::pair{stmt.text(0), stmt.optional_text(1)};
      });
  if (!account) return Login::wrong;
  return verify_password_counted(account->first, account->second, password);
}

void AccountStore::set_password(std::int64_t customer_id, const std::string& password) {
  const std::string hash = hash_password(password);
  db_.write([&](Connection& c) {
    c.prepare("UPDATE customers SET password_hash = ?2 WHERE id = ?1")
        .bind(1, customer_id)
        .bind(2, hash)
        .run();
  });
}

// ------------------------------------------------------------------- wallet --

namespace {

void add_ledger_entry(Connection& c, std::int64_t customer_id, std::string_view type, std::int64_t delta,
                      std::int64_t balance_after, std::string_view memo) {
  std::optional<std::string> note;
  if (!memo.empty()) note = std::string(memo);
  c.prepare(
       "INSERT INTO ledger_entries (customer_id, type, delta_cents, balance_after_cents, memo, created_at) "
       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, customer_id)
      .bind(2, type)
      .bind(3, delta)
      .bind(4, balance_after)
      .bind(5, note)
      .bind(6, now_ms())
      .run();
}

std::int64_t balance_of(Connection& c, std::int64_t customer_id) {
  auto stmt = c.prepare("SELECT balance_cents FROM customers WHERE id = ?1");
  stmt.bind(1, customer_id);
  if (!stmt.step()) throw StoreError("no customer " + std::to_string(customer_id));
  return stmt.integer(0);
}

}  // namespace

bool AccountStore::debit(Connection& c, std::int64_t customer_id, std::int64_t cents, std::string_view type,
                         std::string_view memo) {
  if (cents <= 0) throw std::invalid_argument("a debit must take a positive amount");
  const std::int64_t balance = balance_of(c, customer_id);
  if (balance < cents) return false;
  c.prepare("UPDATE customers SET balance_cents = ?2 WHERE id = ?1")
      .bind(1, customer_id)
      .bind(2, balance - cents)
      .run();
  add_ledger_entry(c, customer_id, type, -cents, balance - cents, memo);
  return true;
}

void AccountStore::credit(Connection& c, std::int64_t customer_id, std::int64_t cents, std::string_view type,
                          std::string_view memo) {
  if (cents < 0) throw std::invalid_argument("a credit cannot take a negative amount");
  const std::int64_t balance = balance_of(c, customer_id);
  c.prepare("UPDATE customers SET balance_cents = ?2 WHERE id = ?1")
      .bind(1, customer_id)
      .bind(2, balance + cents)
      .run();
  add_ledger_entry(c, customer_id, type, cents, balance + cents, memo);
}

LedgerPage AccountStore::ledger(std::int64_t customer_id, int limit,
                                std::optional<std::int64_t> before_id) const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare(
        "SELECT id, type, delta_cents, balance_after_cents, created_at, memo FROM ledger_entries "
        "WHERE customer_id = ?1 AND (?2 IS NULL OR id < ?2) ORDER BY id DESC LIMIT ?3");
    stmt.bind(1, customer_id).bind(2, before_id).bind(3, limit + 1);
    LedgerPage page;
    while (stmt.step())
      page.entries.push_back(LedgerEntry{stmt.integer(0), stmt.text(1), stmt.integer(2), stmt.integer(3),
                                         stmt.integer(4), stmt.optional_text(5)});
    if (page.entries.size() > static_cast<std::size_t>(limit)) {
      page.entries.pop_back();
      page.next_before_id = page.entries.back().id;
    }
    return page;
  });
}

// ---------------------------------------------------------------- recharges --

bool AccountStore::is_recharge_id(std::string_view id) {
  return id.size() >= 2 && id.size() <= 32 && id.front() == 'R' &&
         std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Recharge AccountStore::create_recharge(std::int64_t customer_id, std::int64_t amount_cents,
                                       std::string_view pay_method, std::optional<std::string> pay_currency) {
  if (amount_cents <= 0) throw std::invalid_argument("a recharge must have a positive amount");
  return db_.write([&](Connection& c) {
    Recharge recharge{"", customer_id, amount_cents, std::string(pay_method), pay_currency, false, clock_()};
    // Time first, so ids sort by creation; random digits keep them unguessable.
    for (;;) {
      recharge.order_id = "R" + std::to_string(recharge.created_at) + random_digits(6);
      c.prepare(
           "INSERT INTO recharges (order_id, customer_id, amount_cents, pay_method, pay_currency, "
           "created_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (order_id) DO NOTHING")
          .bind(1, recharge.order_id)
          .bind(2, customer_id)
          .bind(3, amount_cents)
          .bind(4, recharge.pay_method)
          .bind(5, pay_currency)
          .bind(6, recharge.created_at)
          .run();
      if (c.changes() == 1) return recharge;
    }
  });
}

std::optional<Recharge> AccountStore::recharge(const std::string& order_id) const {
  return db_.read([&](Connection& c) -> std::optional<Recharge> {
    auto stmt = c.prepare(
        "SELECT order_id, customer_id, amount_cents, pay_method, pay_currency, credited_at IS NOT NULL, "
        "created_at "
        "FROM recharges WHERE order_id = ?1");
    stmt.bind(1, order_id);
    if (!stmt.step()) return std::nullopt;
    return Recharge{stmt.text(0),          stmt.integer(1),      stmt.integer(2), stmt.text(3),
                    stmt.optional_text(4), stmt.integer(5) != 0, stmt.integer(6)};
  });
}

void AccountStore::drop_recharge(const std::string& order_id) {
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM recharges WHERE order_id = ?1 AND credited_at IS NULL").bind(1, order_id).run();
  });
}

SettleOutcome AccountStore::settle_recharge(const std::string& order_id) {
  return db_.write([&](Connection& c) {
    // The guarded update is the one place a recharge turns credited; within
    // the writer's transaction only one caller can see it change a row.
    c.prepare("UPDATE recharges SET credited_at = ?2 WHERE order_id = ?1 AND credited_at IS NULL")
        .bind(1, order_id)
        .bind(2, clock_())
        .run();
    if (c.changes() == 0) {
      auto exists = c.prepare("SELECT 1 FROM recharges WHERE order_id = ?1");
      exists.bind(1, order_id);
      return exists.step() ? SettleOutcome::already_settled : SettleOutcome::unknown;
    }
    auto stmt = c.prepare("SELECT customer_id, amount_cents FROM recharges WHERE order_id = ?1");
    stmt.bind(1, order_id);
    stmt.step();
    const std::int64_t customer_id = stmt.integer(0);
    const std::int64_t amount = stmt.integer(1);
    credit(c, customer_id, amount, ledger_type::recharge, order_id);
    return SettleOutcome::settled;
  });
}

}  // namespace morvik::store
