/*
 * Keeps customer accounts, sessions, login codes and their request log, password and per-client
 * failure counters, the cents wallet with its ledger, and recharges as SQL rows. Static methods
 * take a Connection and run inside a transaction the caller opened, so a caller can combine
 * several of them; settle_recharge does this with credit. Member methods open their own
 * transaction through db_.read or db_.write. Callers pass in the current time, expiry times and
 * windows, and the store only compares or writes them. Each balance change sets
 * customers.balance_cents and appends a ledger row carrying the new balance.
 */
#include "store/account_store.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace morvik::store {

namespace {

// Gives the text stored in the purpose column. Any value other than login is stored as "reset".
// Every lookup filters on both email and purpose, so one address can hold a login code and a reset
// code at the same time.
std::string_view purpose_name(CodePurpose purpose) {
  return purpose == CodePurpose::login ? "login" : "reset";
}

// Expects the row's first four columns in the order id, email, balance in cents and has-password
// flag, so every query passed here must select them in that order. The flag is the integer result
// of password_hash IS NOT NULL, and any nonzero value means a password is set.
shop::Customer read_customer(Statement& stmt) {
  return shop::Customer{stmt.integer(0), stmt.text(1), stmt.integer(2), stmt.integer(3) != 0};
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

// Checks the raw text as given, so a caller that wants to allow surrounding spaces must normalise
// first. Any whitespace or control byte rejects the address, and so does a length above 254 bytes.
bool AccountStore::is_valid_email(std::string_view email) {
  if (email.size() > 254) return false;
  for (unsigned char c : email)
    if (std::isspace(c) || c < 0x20) return false;
  // Requires exactly one "@", and it may not be the first character.
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos)
    return false;
  auto domain = email.substr(at + 1);
  auto dot = domain.find('.', 1);
  return dot != std::string_view::npos && dot + 1 < domain.size();
}

std::optional<shop::Customer> AccountStore::customer_by_id(std::int64_t id) const {
  return db_.read([&](Connection& c) -> std::optional<shop::Customer> {
    auto stmt =
        c.prepare("SELECT id, email, balance_cents, password_hash IS NOT NULL FROM customers WHERE id = ?1");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    return read_customer(stmt);
  });
}

// Normalises the address before the lookup, so different spacing or case still matches a row
// stored in normalised form, as ensure_customer stores it.
std::optional<shop::Customer> AccountStore::customer_by_email(const std::string& email) const {
  std::string address = normalise_email(email);
  return db_.read([&](Connection& c) -> std::optional<shop::Customer> {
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
  // Only reached when no row exists right after the insert-or-skip; this is reported as a
  // StoreError.
  if (!stmt.step()) throw StoreError("customer vanished while being registered");
  return stmt.integer(0);
}

// ----------------------------------------------------------------- sessions --

void AccountStore::start_session(Connection& c, std::string_view token_hash, std::int64_t customer_id,
                                 std::int64_t now, std::int64_t expires_at) {
  // Purges ended sessions of every customer, not only this one, each time a session starts. A
  // session whose expires_at equals now counts as ended.
  c.prepare("DELETE FROM customer_sessions WHERE expires_at <= ?1").bind(1, now).run();
  c.prepare(
       "INSERT INTO customer_sessions (token_hash, customer_id, created_at, expires_at) VALUES (?1, ?2, ?3, "
       "?4)")
      .bind(1, token_hash)
      .bind(2, customer_id)
      .bind(3, now)
      .bind(4, expires_at)
      .run();
}

// Returns the row whatever its expires_at and hands the end time back, so the caller judges
// whether the session is still live. Through the join, a hash whose customer row is gone also
// yields nothing.
std::optional<AccountStore::Session> AccountStore::session(std::string_view token_hash) const {
  return db_.read([&](Connection& c) -> std::optional<Session> {
    auto stmt = c.prepare(
        "SELECT c.id, c.email, c.balance_cents, c.password_hash IS NOT NULL, s.expires_at "
        "FROM customer_sessions s JOIN customers c ON c.id = s.customer_id WHERE s.token_hash = ?1");
    stmt.bind(1, token_hash);
    if (!stmt.step()) return std::nullopt;
    return Session{read_customer(stmt), stmt.integer(4)};
  });
}

// The update only touches a session still live at now (expires_at > now), so an ended session
// cannot be revived. changes() == 1 reports whether such a row was found.
bool AccountStore::extend_session(std::string_view token_hash, std::int64_t now, std::int64_t expires_at) {
  return db_.write([&](Connection& c) {
    c.prepare("UPDATE customer_sessions SET expires_at = ?2 WHERE token_hash = ?1 AND expires_at > ?3")
        .bind(1, token_hash)
        .bind(2, expires_at)
        .bind(3, now)
        .run();
    return c.changes() == 1;
  });
}

// Deleting an unknown hash changes nothing and raises nothing.
void AccountStore::end_session(std::string_view token_hash) {
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM customer_sessions WHERE token_hash = ?1").bind(1, token_hash).run();
  });
}

// Removes every session of the customer inside the caller's transaction, so the removal commits or
// rolls back with the caller's other changes.
void AccountStore::end_sessions_of(Connection& c, std::int64_t customer_id) {
  c.prepare("DELETE FROM customer_sessions WHERE customer_id = ?1").bind(1, customer_id).run();
}

// -------------------------------------------------------------- login codes --

std::optional<StoredCode> AccountStore::code(Connection& c, const std::string& email, CodePurpose purpose) {
  // Matches the email exactly as passed, without normalising. The row is returned even when it has
  // expired, and the caller compares expires_at and attempts.
  auto stmt =
      c.prepare("SELECT code_hash, attempts, expires_at FROM login_codes WHERE email = ?1 AND purpose = ?2");
  stmt.bind(1, email).bind(2, purpose_name(purpose));
  if (!stmt.step()) return std::nullopt;
  return StoredCode{stmt.text(0), stmt.integer(1), stmt.integer(2)};
}

// Unlike code(), this filters expiry in SQL, and a code whose expires_at equals now already counts
// as dead.
bool AccountStore::has_live_code(const std::string& email, CodePurpose purpose, std::int64_t now) const {
  return db_.read([&](Connection& c) {
    auto stmt = c.prepare("SELECT 1 FROM login_codes WHERE email = ?1 AND purpose = ?2 AND expires_at > ?3");
    stmt.bind(1, email).bind(2, purpose_name(purpose)).bind(3, now);
    return stmt.step();
  });
}

// Always writes attempts as 0, so a code that replaces an earlier one never inherits that code's
// attempt count.
void AccountStore::put_code(Connection& c, const std::string& email, CodePurpose purpose,
                            std::string_view hash, std::int64_t now, std::int64_t expires_at) {
  c.prepare(
       "INSERT OR REPLACE INTO login_codes (email, purpose, code_hash, attempts, created_at, expires_at) "
       "VALUES (?1, ?2, ?3, 0, ?4, ?5)")
      .bind(1, email)
      .bind(2, purpose_name(purpose))
      .bind(3, hash)
      .bind(4, now)
      .bind(5, expires_at)
      .run();
}

// Sets attempts to the given value instead of adding one. The caller computes the new count, for
// example from a code() read earlier in the same transaction.
void AccountStore::count_code_attempt(Connection& c, const std::string& email, CodePurpose purpose,
                                      std::int64_t attempts) {
  c.prepare("UPDATE login_codes SET attempts = ?3 WHERE email = ?1 AND purpose = ?2")
      .bind(1, email)
      .bind(2, purpose_name(purpose))
      .bind(3, attempts)
      .run();
}

void AccountStore::delete_code(Connection& c, const std::string& email, CodePurpose purpose) {
  c.prepare("DELETE FROM login_codes WHERE email = ?1 AND purpose = ?2")
      .bind(1, email)
      .bind(2, purpose_name(purpose))
      .run();
}

// Uses the same boundary as has_live_code: a code with expires_at <= now is removed.
void AccountStore::delete_expired_codes(Connection& c, std::int64_t now) {
  c.prepare("DELETE FROM login_codes WHERE expires_at <= ?1").bind(1, now).run();
}

// Binds the client as a string, so an empty client is stored as empty text. This matters because
// code_requests_since matches clients with client = ?2, and NULL equals nothing in SQL.
void AccountStore::record_code_request(Connection& c, const std::string& email, std::int64_t now,
                                       std::string_view client) {
  c.prepare("INSERT INTO login_code_requests (email, created_at, client) VALUES (?1, ?2, ?3)")
      .bind(1, email)
      .bind(2, now)
      .bind(3, std::string(client))  // never null, also when empty
      .run();
}

// Prunes rows at or before until, across all addresses and clients.
void AccountStore::forget_code_requests_until(Connection& c, std::int64_t until) {
  c.prepare("DELETE FROM login_code_requests WHERE created_at <= ?1").bind(1, until).run();
}

std::optional<std::int64_t> AccountStore::last_code_request(Connection& c, const std::string& email) {
  auto last = c.prepare("SELECT MAX(created_at) FROM login_code_requests WHERE email = ?1");
  last.bind(1, email);
  // MAX over no rows still yields one row holding NULL. The null check, not step(), is what tells
  // that an address has no requests.
  if (!last.step() || last.is_null(0)) return std::nullopt;
  return last.integer(0);
}

RequestCount AccountStore::code_requests_since(Connection& c, std::int64_t since,
                                               std::optional<std::string_view> client) {
  // With no client, ?2 binds NULL and the IS NULL branch counts every client; with a client, only
  // that client's rows are counted. The boundary is strict, so a request made exactly at since is
  // not counted.
  auto stmt = c.prepare(
      "SELECT COUNT(*), MIN(created_at) FROM login_code_requests WHERE created_at > ?1 AND (?2 IS NULL OR "
      "client = ?2)");
  stmt.bind(1, since).bind(2, client);
  // When no rows match, this returns count 0 and oldest_at 0 instead of reading MIN's NULL.
  if (!stmt.step() || stmt.integer(0) == 0) return {};
  return RequestCount{stmt.integer(0), stmt.integer(1)};
}

void AccountStore::drop_last_code_request(Connection& c, const std::string& email) {
  // Deletes only the single newest row of the address. Ties on created_at go to the higher id, so
  // of two requests in the same millisecond only the later one is dropped. If the address has no
  // rows, nothing happens.
  c.prepare(
       "DELETE FROM login_code_requests WHERE id = "
       "(SELECT id FROM login_code_requests WHERE email = ?1 ORDER BY created_at DESC, id DESC LIMIT 1)")
      .bind(1, email)
      .run();
}

// ---------------------------------------------------------------- passwords --

std::optional<PasswordRecord> AccountStore::password_by_email(const std::string& email) const {
  // Matches the address as given, without normalising. A NULL password_hash comes back as an
  // absent hash, not as empty text.
  return db_.read([&](Connection& c) -> std::optional<PasswordRecord> {
    auto stmt = c.prepare("SELECT id, email, password_hash FROM customers WHERE email = ?1");
    stmt.bind(1, email);
    if (!stmt.step()) return std::nullopt;
    return PasswordRecord{stmt.integer(0), stmt.text(1), stmt.optional_text(2)};
  });
}

std::optional<PasswordRecord> AccountStore::password_by_id(std::int64_t customer_id) const {
  return db_.read([&](Connection& c) -> std::optional<PasswordRecord> {
    auto stmt = c.prepare("SELECT id, email, password_hash FROM customers WHERE id = ?1");
    stmt.bind(1, customer_id);
    if (!stmt.step()) return std::nullopt;
    return PasswordRecord{stmt.integer(0), stmt.text(1), stmt.optional_text(2)};
  });
}

// An unknown id updates no row and raises nothing.
void AccountStore::set_password_hash(Connection& c, std::int64_t customer_id, std::string_view hash) {
  c.prepare("UPDATE customers SET password_hash = ?2 WHERE id = ?1").bind(1, customer_id).bind(2, hash).run();
}

std::optional<PasswordFailures> AccountStore::password_failures(const std::string& email) const {
  return db_.read([&](Connection& c) -> std::optional<PasswordFailures> {
    // Returns the raw counter and window start. Whether the window is still current is for the
    // caller to judge.
    auto stmt = c.prepare("SELECT failures, window_start FROM password_failures WHERE email = ?1");
    stmt.bind(1, email);
    if (!stmt.step()) return std::nullopt;
    return PasswordFailures{stmt.integer(0), stmt.integer(1)};
  });
}

void AccountStore::count_password_failure(const std::string& email, std::int64_t now,
                                          std::int64_t window_ms) {
  db_.write([&](Connection& c) {
    // The upsert keys on email, and the first failure inserts 1 at now. Both CASEs read the row's
    // values from before this update, so the second CASE still sees the old window_start. Example
    // with window_ms 60000 and window_start 1000: at now 60999, failures goes up by one. At now
    // 61000, 1000 + 60000 <= 61000, so failures becomes 1 and window_start becomes 61000.
    c.prepare(
         "INSERT INTO password_failures (email, failures, window_start) VALUES (?1, 1, ?2) "
         "ON CONFLICT (email) DO UPDATE SET "
         "failures = CASE WHEN window_start + ?3 <= ?2 THEN 1 ELSE failures + 1 END, "
         "window_start = CASE WHEN window_start + ?3 <= ?2 THEN ?2 ELSE window_start END")
        .bind(1, email)
        .bind(2, now)
        .bind(3, window_ms)
        .run();
  });
}

void AccountStore::clear_password_failures(Connection& c, const std::string& email) {
  c.prepare("DELETE FROM password_failures WHERE email = ?1").bind(1, email).run();
}

AccountStore::ClientFailures AccountStore::client_failures(Connection& c, std::string_view kind,
                                                           std::string_view email, std::string_view client) {
  auto stmt = c.prepare(
      "SELECT failures, last_at FROM login_failures WHERE kind = ?1 AND email = ?2 AND client = ?3");
  stmt.bind(1, kind).bind(2, email).bind(3, client);
  // When no row exists, this returns zero failures and last_at 0.
  if (!stmt.step()) return {};
  return {stmt.integer(0), stmt.integer(1)};
}

void AccountStore::count_client_failure(Connection& c, std::string_view kind, std::string_view email,
                                        std::string_view client, std::int64_t now) {
  // The upsert keys on kind, email and client. The count only grows, with no window applied here;
  // rows go away only through clear_client_failures or forget_client_failures_until.
  c.prepare(
       "INSERT INTO login_failures (kind, email, client, failures, last_at) VALUES (?1, ?2, ?3, 1, ?4) "
       "ON CONFLICT (kind, email, client) DO UPDATE SET failures = failures + 1, last_at = ?4")
      .bind(1, kind)
      .bind(2, email)
      .bind(3, client)
      .bind(4, now)
      .run();
}

void AccountStore::clear_client_failures(Connection& c, std::string_view kind, std::string_view email,
                                         std::optional<std::string_view> client) {
  // With no client, ?3 binds NULL and the rows of every client for this kind and email are
  // deleted.
  c.prepare("DELETE FROM login_failures WHERE kind = ?1 AND email = ?2 AND (?3 IS NULL OR client = ?3)")
      .bind(1, kind)
      .bind(2, email)
      .bind(3, client)
      .run();
}

void AccountStore::forget_client_failures_until(Connection& c, std::int64_t until) {
  // Prunes by the time of the last failure, so a counter that keeps growing is not removed while
  // it is still being added to.
  c.prepare("DELETE FROM login_failures WHERE last_at <= ?1").bind(1, until).run();
}

// ------------------------------------------------------------------- wallet --

namespace {

void add_ledger_entry(Connection& c, std::int64_t customer_id, std::string_view type, std::int64_t delta,
                      std::int64_t balance_after, std::string_view memo) {
  // An empty memo is stored as NULL, not as empty text.
  std::optional<std::string> note;
  if (!memo.empty()) note = std::string(memo);
  // created_at comes from now_ms() at write time, not from any time the caller holds.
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
  // A missing customer throws StoreError, so debit and credit never write a ledger row for an
  // unknown id.
  if (!stmt.step()) throw StoreError("no customer " + std::to_string(customer_id));
  return stmt.integer(0);
}

}  // namespace

bool AccountStore::debit(Connection& c, std::int64_t customer_id, std::int64_t cents, std::string_view type,
                         std::string_view memo) {
  // Zero and negative amounts throw before anything is read.
  if (cents <= 0) throw std::invalid_argument("a debit must take a positive amount");
  // The balance is read, checked and written through the same transaction connection. The new
  // balance is computed here and written as an absolute value. Example: with balance 500, a debit
  // of 300 writes 200 and a ledger row with delta -300 and balance after 200. A debit of 600
  // returns false and writes nothing.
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
  // Zero is allowed and still writes a ledger row with delta 0.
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
    // Fetches one row more than limit to learn whether another page exists. With limit 20 and 21
    // rows returned, the 21st is dropped and next_before_id takes the 20th row's id; passing that
    // id as before_id on the next call returns only lower ids. Fewer than limit + 1 rows leave
    // next_before_id empty.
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

bool AccountStore::insert_recharge(const Recharge& recharge) {
  // Checked before the write transaction opens, so a bad amount throws without touching the
  // database.
  if (recharge.amount_cents <= 0) throw std::invalid_argument("a recharge must have a positive amount");
  return db_.write([&](Connection& c) {
    c.prepare(
         "INSERT INTO recharges (order_id, customer_id, amount_cents, pay_method, pay_currency, created_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (order_id) DO NOTHING")
        .bind(1, recharge.order_id)
        .bind(2, recharge.customer_id)
        .bind(3, recharge.amount_cents)
        .bind(4, shop::recharge_payment_name(recharge.method))
        .bind(5, recharge.pay_currency)
        .bind(6, recharge.created_at)
        .run();
    // ON CONFLICT DO NOTHING leaves changes() at 0 for an order id already present, whatever that
    // row's customer or amount.
    return c.changes() == 1;
  });
}

std::optional<Recharge> AccountStore::recharge(const std::string& order_id) const {
  return db_.read([&](Connection& c) -> std::optional<Recharge> {
    auto stmt = c.prepare(
        "SELECT order_id, customer_id, amount_cents, pay_method, pay_currency, credited_at IS NOT NULL, "
        "created_at FROM recharges WHERE order_id = ?1");
    stmt.bind(1, order_id);
    if (!stmt.step()) return std::nullopt;
    // A pay_method text that recharge_payment does not recognise reads back as the same method a
    // default Recharge holds. Column 5 is the 0/1 result of credited_at IS NOT NULL.
    return Recharge{
        stmt.text(0),          stmt.integer(1),
        stmt.integer(2),       shop::recharge_payment(stmt.text(3)).value_or(shop::PaymentMethod::wechat),
        stmt.optional_text(4), stmt.integer(5) != 0,
        stmt.integer(6)};
  });
}

void AccountStore::drop_recharge(const std::string& order_id) {
  db_.write([&](Connection& c) {
    // The credited_at IS NULL guard makes this a no-op both for a credited recharge and for an
    // unknown id.
    c.prepare("DELETE FROM recharges WHERE order_id = ?1 AND credited_at IS NULL").bind(1, order_id).run();
  });
}

SettleOutcome AccountStore::settle_recharge(const std::string& order_id, std::int64_t now) {
  return db_.write([&](Connection& c) {
    // The guarded update is the one place a recharge turns credited; within
    // the writer's transaction only one caller can see it change a row.
    c.prepare("UPDATE recharges SET credited_at = ?2 WHERE order_id = ?1 AND credited_at IS NULL")
        .bind(1, order_id)
        .bind(2, now)
        .run();
    // Nothing was updated, so either the row was already credited or no row has this id. The
    // existence check tells the two apart.
    if (c.changes() == 0) {
      auto exists = c.prepare("SELECT 1 FROM recharges WHERE order_id = ?1");
      exists.bind(1, order_id);
      return exists.step() ? SettleOutcome::already_settled : SettleOutcome::unknown;
    }
    // The row was updated just above in this transaction, so step() finds it. Its customer and
    // amount feed credit, with the order id as the ledger memo; credit throws StoreError if the
    // customer row is gone.
    auto stmt = c.prepare("SELECT customer_id, amount_cents FROM recharges WHERE order_id = ?1");
    stmt.bind(1, order_id);
    stmt.step();
    credit(c, stmt.integer(0), stmt.integer(1), ledger_type::recharge, order_id);
    return SettleOutcome::settled;
  });
}

}  // namespace morvik::store
