/*
 * Connects the shop to the AccsMarket marketplace. It logs accounts in and keeps their passwords
 * and cookies in the SecretStore, mirrors the catalogue and each item's partner offers into local
 * tables, places orders, follows payments, and turns downloaded deliveries into supplier stock
 * lines. Every remote call goes through api_, and any error flagged as a block is stamped on the
 * account rows by record_block, which partners_reply uses to hold back refreshes for 30 minutes.
 * The catalogue sync runs on its own thread and saves task_index in the single accsmarket_sync row
 * after each section, so a stopped or interrupted run resumes where it left off. A poll thread
 * started by the constructor periodically checks pending payments and paid orders that have not
 * been delivered.
 */
#include "suppliers/accsmarket.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <regex>
#include <set>

#include "suppliers/stock_pool.hpp"
#include "util/log.hpp"

namespace morvik::suppliers {

using nlohmann::json;
using outside::accsmarket::AccsError;
using outside::accsmarket::Offer;
using outside::accsmarket::Session;
using store::Connection;

namespace {

// The n-th text of a stored [platform, subcategory] pair; empty when it is none.
std::string pair_text(const json& pair, std::size_t n) {
  // Copes with any stored value: a non-array, a short array or a non-string element gives an empty
  // string instead of throwing.
  return pair.is_array() && pair.size() > n && pair[n].is_string() ? pair[n].get<std::string>()
                                                                   : std::string();
}

// Thirty minutes. After the latest block on any account, partners_reply reports autoRefreshAllowed
// false until last_blocked_at plus this.
constexpr std::int64_t kBlockWindowMs = 30LL * 60 * 1000;
// Cooldown for a throttled payment lookup when the error carries no retry_after_seconds.
constexpr std::int64_t kDefaultCooldownMs = 90LL * 1000;
// Floor for a given retry delay: a retry_after_seconds of 20 still waits 60 s.
constexpr std::int64_t kMinCooldownMs = 60LL * 1000;

// Keyed by the normalised address. delete_account passes the stored email, which is already
// normalised, so both sides agree on the key.
std::string password_key(const std::string& email) {
  return "accsmarket.password." + email;
}
// Cookies are keyed by account id, so they survive a change in how the address is written.
std::string session_key(std::int64_t id) {
  return "accsmarket.session." + std::to_string(id);
}

std::string normalise_email(std::string email) {
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.back()))) email.pop_back();
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.front()))) email.erase(0, 1);
  std::transform(email.begin(), email.end(), email.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return email;
}

// Drops leading and trailing whitespace and turns each run inside the text into one space: "  a \t
// b  " becomes "a b". space is only set once out is non-empty, which removes the leading run; a
// trailing run is never flushed.
std::string collapse_space(const std::string& text) {
  std::string out;
  bool space = false;
  for (char ch : text) {
    if (std::isspace(static_cast<unsigned char>(ch))) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += ch;
  }
  return out;
}

json optional_number(const std::optional<std::int64_t>& value) {
  return value ? json(*value) : json(nullptr);
}

// "2026-12-15T20:00:00.000Z" (or without fraction) as ms; none when it is no such date.
std::optional<std::int64_t> parse_iso(const std::string& text) {
  // Reads only the first six numeric fields; a fraction and zone letter after the seconds are
  // ignored, and timegm treats the fields as UTC. Anything that fails to give six fields returns
  // nullopt.
  std::tm tm{};
  int year, month, day, hour, minute, second;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6)
    return std::nullopt;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

// Numbers come back as their JSON text, so a pay_amount of 0.5 becomes "0.5". Missing keys, nulls
// and other types give an empty string, which lookup_payment's NULLIF treats as absent.
std::string text_of(const json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) return {};
  if (j[key].is_string()) return j[key].get<std::string>();
  if (j[key].is_number()) return j[key].dump();
  return {};
}

// The marketplace's payment states, as our orders know them.
std::string order_status_of_payment(const std::string& payment_status) {
  // Any other value, including an empty string, maps to "pending", which lookup_payment takes as
  // "leave the order's status as it is".
  if (payment_status == "finished" || payment_status == "confirmed" || payment_status == "sending")
    return "paid";
  if (payment_status == "failed" || payment_status == "refunded") return "failed";
  return "pending";
}

}  // namespace

// Each entry pairs the code sent to the marketplace with a label and the smallest order total
// place_order accepts for it. The function-local static is built once, on first use.
const std::vector<PaymentSystem>& payment_systems() {
  static const std::vector<PaymentSystem> list = {
      {"34", "Balance", 0},
      {"105", "BNB (BEP20)", 0.05},
      {"109", "Litecoin (LTC)", 0.05},
      {"113", "Bitcoin Cash (BCH)", 0.05},
      {"103", "BUSD (BEP20)", 0.1},
      {"106", "Tron (TRX)", 0.15},
      {"108", "Zcash (ZEC)", 0.35},
      {"110", "Ethereum (ETH) +$0.08", 0.35},
      {"102", "USDT ERC20 +$0.35", 0.6},
      {"101", "USDC ERC20 +$0.35", 0.6},
      {"100", "BUSD (ERC20)", 1},
      {"107", "Other crypto", 10},
      {"104", "USDT TRC20", 12},
      {"111", "Bitcoin (BTC) +$0.24", 19},
  };
  return list;
}

bool is_rate_limit_notice(std::string_view raw) {
  // Recognises a download body that is the marketplace's throttling notice rather than delivered
  // lines. After trimming, text over 300 characters counts as real content; a shorter text matches
  // when any of the phrases appears, ignoring case.
  std::string text(raw);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  if (text.empty() || text.size() > 300) return false;
  // Static, so the regex is compiled once on first use rather than on every delivery.
  static const std::regex notice(
      R"(cannot\s+download\s+orders?\s+so\s+often|wait\s+\d+\s+seconds?\s+and\s+try\s+again|too\s+many\s+requests|rate[\s-]?limit)",
      std::regex::icase);
  return std::regex_search(text, notice);
}

// One accsmarket_accounts row. session_valid is a flag that session_lost clears; to_json and
// session_of also require an expiry later than now before treating the session as usable.
struct AccsMarketService::Account {
  std::int64_t id = 0;
  std::string email;
  bool session_valid = false;
  std::optional<std::int64_t> last_login, session_expires, balance_updated_at, last_blocked_at;
  std::optional<double> balance;
  std::optional<std::string> last_block_code;

  json to_json(std::int64_t now) const {
    return {{"id", id},
            {"email", email},
            {"sessionValid", session_valid && session_expires && *session_expires > now},
            {"lastLogin", optional_number(last_login)},
            {"sessionExpires", optional_number(session_expires)},
            {"balance", balance ? json(*balance) : json(nullptr)},
            {"balanceUpdatedAt", optional_number(balance_updated_at)},
            {"lastBlockedAt", optional_number(last_blocked_at)},
            {"lastBlockCode", last_block_code ? json(*last_block_code) : json(nullptr)}};
  }
};

namespace {
// Reads the nine account columns by position; each of the three account SELECTs in this file lists
// them in this order.
template <class Account>
Account account_of(store::Statement& s) {
  Account a;
  a.id = s.integer(0);
  a.email = s.text(1);
  a.session_valid = s.integer(2) != 0;
  a.last_login = s.optional_integer(3);
  a.session_expires = s.optional_integer(4);
  a.balance = s.optional_real(5);
  a.balance_updated_at = s.optional_integer(6);
  a.last_blocked_at = s.optional_integer(7);
  a.last_block_code = s.optional_text(8);
  return a;
}
}  // namespace

// A zero or negative poll_interval starts no thread, so no background polling happens. The thread
// is created last in the constructor body, after every member it uses has been initialised.
AccsMarketService::AccsMarketService(store::Database& db, store::SecretStore& secrets,
                                     outside::accsmarket::AccsMarketApi& api,
                                     std::chrono::milliseconds poll_interval, Clock clock)
    : db_(db), secrets_(secrets), api_(api), clock_(std::move(clock)) {
  if (poll_interval.count() > 0)
    poll_thread_ = std::thread([this, poll_interval] { poll_loop(poll_interval); });
}

// poll_stop_ is set under poll_mutex_ so that poll_loop's wait predicate sees it, and the notify
// wakes a wait that is in progress. The sync thread is then told to stop and joined; run_sync
// returns at its next check of sync_stop_ and leaves the row 'running' for
// resume_interrupted_sync.
AccsMarketService::~AccsMarketService() {
  {
    std::lock_guard lock(poll_mutex_);
    poll_stop_ = true;
  }
  poll_wake_.notify_all();
  if (poll_thread_.joinable()) poll_thread_.join();
  stop_sync();
  wait_for_sync();
}

// ---- accounts ----

std::optional<AccsMarketService::Account> AccsMarketService::account_by_email(
    const std::string& email) const {
  return db_.read([&](Connection& c) -> std::optional<Account> {
    auto stmt = c.prepare(
        "SELECT id, email, session_valid, last_login, session_expires, balance, balance_updated_at, "
        "last_blocked_at, "
        "last_block_code FROM accsmarket_accounts WHERE email = ?1");
    // Rows are stored under the normalised address, so lookups normalise too.
    stmt.bind(1, normalise_email(email));
    if (!stmt.step()) return std::nullopt;
    return account_of<Account>(stmt);
  });
}

std::optional<AccsMarketService::Account> AccsMarketService::account_by_id(std::int64_t id) const {
  return db_.read([&](Connection& c) -> std::optional<Account> {
    auto stmt = c.prepare(
        "SELECT id, email, session_valid, last_login, session_expires, balance, balance_updated_at, "
        "last_blocked_at, "
        "last_block_code FROM accsmarket_accounts WHERE id = ?1");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    return account_of<Account>(stmt);
  });
}

std::optional<Session> AccsMarketService::session_of(const Account& account) const {
  // A session is usable only when it is flagged valid, its expiry is later than now, and its
  // cookie is still in the SecretStore. Any missing part gives nullopt, which callers report as
  // "no session".
  if (!account.session_valid || !account.session_expires || *account.session_expires <= clock_())
    return std::nullopt;
  auto cookie = secrets_.get(session_key(account.id));
  if (!cookie) return std::nullopt;
  return Session{*cookie, *account.session_expires};
}

void AccsMarketService::session_lost(std::int64_t account_id) {
  // Clears only the flag; the cookie stays in the SecretStore until the next login overwrites it.
  db_.write([&](Connection& c) {
    c.prepare("UPDATE accsmarket_accounts SET session_valid = 0 WHERE id = ?1").bind(1, account_id).run();
  });
}

void AccsMarketService::record_block(const AccsError& error, std::optional<std::int64_t> account_id) {
  // Errors that are not blocks are ignored, so callers can pass every AccsError they catch. With
  // no account id, every account row is stamped.
  if (!error.blocked()) return;
  const std::int64_t now = clock_();
  // The edge refuses this service's address, whichever account asked.
  db_.write([&](Connection& c) {
    if (account_id)
      c.prepare("UPDATE accsmarket_accounts SET last_blocked_at = ?2, last_block_code = ?3 WHERE id = ?1")
          .bind(1, *account_id)
          .bind(2, now)
          .bind(3, error.code())
          .run();
    else
      c.prepare("UPDATE accsmarket_accounts SET last_blocked_at = ?1, last_block_code = ?2")
          .bind(1, now)
          .bind(2, error.code())
          .run();
  });
  log::warn("accsmarket.blocked", "code=" + error.code());
}

json AccsMarketService::status() const {
  const std::int64_t now = clock_();
  return db_.read([&](Connection& c) {
    json accounts = json::array();
    auto stmt = c.prepare(
        "SELECT id, email, session_valid, last_login, session_expires, balance, balance_updated_at, "
        "last_blocked_at, "
        "last_block_code FROM accsmarket_accounts ORDER BY id");
    while (stmt.step()) accounts.push_back(account_of<Account>(stmt).to_json(now));
    // Runs a single-value aggregate query; COUNT always returns one row.
    auto count = [&](const char* sql) {
      auto s = c.prepare(sql);
      s.step();
      return s.integer(0);
    };
    // MAX over an empty table is NULL, which optional_integer and optional_number turn into a null
    // lastSync.
    auto last = c.prepare("SELECT MAX(synced_at) FROM accsmarket_items");
    last.step();
    return json{{"accounts", accounts},
                {"productCount", count("SELECT COUNT(*) FROM accsmarket_items")},
                {"orderCount", count("SELECT COUNT(*) FROM accsmarket_orders")},
                {"lastSync", optional_number(last.optional_integer(0))}};
  });
}

json AccsMarketService::login(const std::string& raw_email, const std::optional<std::string>& typed_password,
                              const outside::accsmarket::LoginStage& stage) {
  const std::string email = normalise_email(raw_email);
  auto existing = account_by_email(email);
  std::optional<std::string> password = typed_password;
  // An empty or missing typed password falls back to the saved one. A new address with nothing
  // saved is refused before any remote call.
  if (!password || password->empty()) {
    password = secrets_.get(password_key(email));
    if (!password)
      return {{"success", false},
              {"error", existing ? "这个账号没有保存的密码,请重新输入" : "新账号需要填写密码"}};
  }
  try {
    Session session = api_.login(email, *password, stage);
    const std::int64_t now = clock_();
    // The upsert keeps the id and created_at of an existing account. The id is read back by email
    // because the conflict path inserts no row, so last_insert_id would not name it.
    std::int64_t id = db_.write([&](Connection& c) {
      c.prepare(
           "INSERT INTO accsmarket_accounts (email, session_valid, last_login, session_expires, created_at) "
           "VALUES (?1, 1, ?2, ?3, ?2) ON CONFLICT (email) DO UPDATE SET session_valid = 1, "
           "last_login = excluded.last_login, session_expires = excluded.session_expires")
          .bind(1, email)
          .bind(2, now)
          .bind(3, session.expires_at)
          .run();
      auto s = c.prepare("SELECT id FROM accsmarket_accounts WHERE email = ?1");
      s.bind(1, email);
      s.step();
      return s.integer(0);
    });
    // Password and cookie are saved only after a successful login, so a wrongly typed password
    // never replaces a saved one.
    secrets_.put(password_key(email), *password);
    secrets_.put(session_key(id), session.cookie);
    // A failed balance read does not undo the login that has already been stored.
    try {
      const double balance = api_.balance(session);
      db_.write([&](Connection& c) {
        c.prepare("UPDATE accsmarket_accounts SET balance = ?2, balance_updated_at = ?3 WHERE id = ?1")
            .bind(1, id)
            .bind(2, balance)
            .bind(3, clock_())
            .run();
      });
    } catch (const AccsError&) {
      // The login stands; the balance shows as unknown until refreshed.
    }
    log::info("accsmarket.login", "account=" + std::to_string(id));
    return {{"success", true}, {"expiresAt", session.expires_at}};
  } catch (const AccsError& error) {
    // Blocks are recorded only for a known account; a failed first login has no row to stamp.
    if (existing) record_block(error, existing->id);
    static const std::set<std::string> known = {"CF_1006",         "CF_1106",        "CF_JUST_A_MOMENT",
                                                "ROBOT_FAILED",    "WRONG_PASSWORD", "EMAIL_NOT_FOUND",
                                                "SESSION_REJECTED"};
    // Codes outside this set reach the client as "UNKNOWN", while the log line keeps the real
    // code.
    const std::string code = known.contains(error.code()) ? error.code() : "UNKNOWN";
    log::warn("accsmarket.login_failed", "code=" + error.code());
    return {{"success", false},
            {"code", code},
            {"error", error.what()},
            {"cfRay", error.ray.empty() ? json(nullptr) : json(error.ray)}};
  }
}

bool AccsMarketService::delete_account(std::int64_t id) {
  // Unknown ids return false without touching the SecretStore. Orders keep their account_id, and
  // deliver later refuses them because the account no longer exists.
  auto account = account_by_id(id);
  if (!account) return false;
  secrets_.remove(session_key(id));
  secrets_.remove(password_key(account->email));
  db_.write(
      [&](Connection& c) { c.prepare("DELETE FROM accsmarket_accounts WHERE id = ?1").bind(1, id).run(); });
  return true;
}

Reply AccsMarketService::refresh_balance(const std::string& email) {
  auto account = account_by_email(email);
  if (!account) return {404, {{"success", false}, {"error", "没有这个账号"}}};
  auto session = session_of(*account);
  // 409 means "log in again"; refresh_balance makes no remote call without a usable session.
  if (!session) return {409, {{"success", false}, {"error", "no session"}}};
  try {
    const double balance = api_.balance(*session);
    db_.write([&](Connection& c) {
      c.prepare("UPDATE accsmarket_accounts SET balance = ?2, balance_updated_at = ?3 WHERE id = ?1")
          .bind(1, account->id)
          .bind(2, balance)
          .bind(3, clock_())
          .run();
    });
    return {200, {{"success", true}, {"balance", balance}}};
  } catch (const AccsError& error) {
    // The marketplace rejected the cookie: the account is flagged so later calls stop using it
    // until the next login.
    if (error.code() == "NO_SESSION") {
      session_lost(account->id);
      return {409, {{"success", false}, {"error", "no session"}}};
    }
    record_block(error, account->id);
    return {502, {{"success", false}, {"error", error.what()}}};
  }
}

// ---- catalogue ----

json AccsMarketService::products() const {
  return db_.read([&](Connection& c) {
    json list = json::array();
    // local_stock counts credentials delivered from this item that are still unsold (order_id
    // NULL). item_ref holds the item id as text, hence the CAST in the join.
    auto stmt = c.prepare(
        "SELECT i.external_id, i.title, i.display_label_zh, i.url, i.category, i.subcategory, i.price, "
        "i.stock, "
        "i.rating, i.reject_rate, i.sales, (SELECT COUNT(*) FROM supplier_delivered_lines l JOIN credentials "
        "k "
        "ON k.id = l.credential_id WHERE l.supplier_code = 'accsmarket' AND l.item_ref = CAST(i.external_id "
        "AS TEXT) AND k.order_id IS NULL) "
        "FROM accsmarket_items i ORDER BY i.category, i.subcategory, i.external_id");
    while (stmt.step())
      list.push_back(
          {{"external_id", stmt.integer(0)},
           {"title", stmt.text(1)},
           {"display_label_zh", stmt.optional_text(2) ? json(*stmt.optional_text(2)) : json(nullptr)},
           {"url", stmt.optional_text(3).value_or("")},
           {"category", stmt.text(4)},
           {"subcategory", stmt.text(5)},
           {"price", stmt.real(6)},
           {"stock", stmt.integer(7)},
           {"rating", stmt.real(8)},
           {"reject_rate", stmt.real(9)},
           {"sales", stmt.integer(10)},
           {"local_stock", stmt.integer(11)}});
    return list;
  });
}

json AccsMarketService::partners_reply(std::int64_t item_id, const std::string& source) const {
  const std::int64_t now = clock_();
  return db_.read([&](Connection& c) {
    std::map<std::string, std::int64_t> local;  // partner -> unsold credentials
    // Unsold local credentials per partner; lines with a NULL partner are grouped under the empty
    // string.
    auto stock = c.prepare(
        "SELECT COALESCE(l.partner_id, ''), COUNT(*) FROM supplier_delivered_lines l JOIN credentials k "
        "ON k.id = l.credential_id WHERE l.supplier_code = 'accsmarket' AND l.item_ref = ?1 AND k.order_id "
        "IS "
        "NULL GROUP BY l.partner_id");
    stock.bind(1, std::to_string(item_id));
    while (stock.step()) local[stock.text(0)] = stock.integer(1);
    json partners = json::array();
    std::int64_t total = 0;
    // Offers come back in the position order store_offers gave them.
    auto offers = c.prepare(
        "SELECT partner_id, price, qty FROM accsmarket_offers WHERE external_id = ?1 ORDER BY position");
    offers.bind(1, item_id);
    std::set<std::string> offering;
    while (offers.step()) {
      const std::string partner = offers.text(0);
      offering.insert(partner);
      // Negative quantities add nothing: offers with qty 5, -1 and 3 give a stock of 8.
      total += std::max<std::int64_t>(0, offers.integer(2));
      partners.push_back({{"partner_id", partner},
                          {"price", offers.real(1)},
                          {"qty", offers.integer(2)},
                          {"local_stock", local.contains(partner) ? local[partner] : 0}});
    }
    // Partners that still have unsold local stock but no current offer; the empty key is shown as
    // a null partner.
    json delisted = json::array();
    for (const auto& [partner, count] : local)
      if (!offering.contains(partner))
        delisted.push_back(
            {{"partner_id", partner.empty() ? json(nullptr) : json(partner)}, {"local_stock", count}});
    // Used when the item has never had a partner sync recorded.
    json sync = {{"status", "never"},
                 {"lastSyncedAt", nullptr},
                 {"lastAttemptedAt", nullptr},
                 {"error", nullptr},
                 {"errorCode", nullptr}};
    auto state = c.prepare(
        "SELECT status, last_synced_at, last_attempted_at, error, error_code FROM accsmarket_offer_sync "
        "WHERE external_id = ?1");
    state.bind(1, item_id);
    if (state.step())
      sync = {{"status", state.text(0)},
              {"lastSyncedAt", optional_number(state.optional_integer(1))},
              {"lastAttemptedAt", optional_number(state.optional_integer(2))},
              {"error", state.optional_text(3) ? json(*state.optional_text(3)) : json(nullptr)},
              {"errorCode", state.optional_text(4) ? json(*state.optional_text(4)) : json(nullptr)}};
    auto global = c.prepare(
        "SELECT (SELECT MAX(last_synced_at) FROM accsmarket_offer_sync), "
        "(SELECT MAX(last_blocked_at) FROM accsmarket_accounts)");
    global.step();
    auto blocked = global.optional_integer(1);
    // With the latest block at time t, refreshes are held until t + 30 min: a block 10 minutes ago
    // gives a cooldownUntil 20 minutes from now.
    const bool cooling = blocked && *blocked + kBlockWindowMs > now;
    return json{{"partners", partners},
                {"delistedStock", delisted},
                {"syncState", sync},
                {"globalSyncState",
                 {{"autoRefreshAllowed", !cooling},
                  {"cooldownUntil", cooling ? json(*blocked + kBlockWindowMs) : json(nullptr)},
                  {"lastSyncedAt", optional_number(global.optional_integer(0))}}},
                {"source", source},
                {"refreshedAt", sync["lastSyncedAt"]},
                {"stock", total}};
  });
}

Reply AccsMarketService::cached_partners(std::int64_t item_id) const {
  return {200, partners_reply(item_id, "db")};
}

void AccsMarketService::store_offers(std::int64_t item_id, const std::vector<Offer>& offers) {
  // Replaces the item's offers wholesale in one write callback: delete them, insert the new list
  // in order, update the sync row, then update the item's stock and price.
  const std::int64_t now = clock_();
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM accsmarket_offers WHERE external_id = ?1").bind(1, item_id).run();
    int position = 0;
    std::int64_t stock = 0;
    double cheapest = 0;
    for (const auto& offer : offers) {
      c.prepare(
           "INSERT OR REPLACE INTO accsmarket_offers (external_id, partner_id, price, qty, position) "
           "VALUES (?1, ?2, ?3, ?4, ?5)")
          .bind(1, item_id)
          .bind(2, offer.partner_id)
          .bind(3, offer.price)
          .bind(4, offer.qty)
          .bind(5, position++)
          .run();
      // Only offers with stock count. A qty of 0 is stored but adds nothing to stock and cannot
      // set the price; a cheapest of 0 means no in-stock offer has been seen yet.
      if (offer.qty > 0) {
        stock += offer.qty;
        if (cheapest == 0 || offer.price < cheapest) cheapest = offer.price;
      }
    }
    // A successful sync clears any earlier error. An empty list is recorded as status "empty"
    // rather than as an error.
    c.prepare(
         "INSERT INTO accsmarket_offer_sync (external_id, status, last_synced_at, last_attempted_at) "
         "VALUES (?1, ?2, ?3, ?3) ON CONFLICT (external_id) DO UPDATE SET status = excluded.status, "
         "last_synced_at = excluded.last_synced_at, last_attempted_at = excluded.last_attempted_at, error = "
         "NULL, "
         "error_code = NULL")
        .bind(1, item_id)
        .bind(2, offers.empty() ? "empty" : "ok")
        .bind(3, now)
        .run();
    // With no in-stock offer, cheapest stays 0 and the CASE keeps the old price, while stock is
    // set to 0.
    c.prepare(
         "UPDATE accsmarket_items SET stock = ?2, price = CASE WHEN ?3 > 0 THEN ?3 ELSE price END "
         "WHERE external_id = ?1")
        .bind(1, item_id)
        .bind(2, stock)
        .bind(3, cheapest)
        .run();
  });
}

Reply AccsMarketService::refresh_partners(std::int64_t item_id) {
  try {
    store_offers(item_id, api_.offers(item_id));
    // Tells the listener about the item only after its offers are stored.
    if (goods_written_) goods_written_({item_id});
    return {200, partners_reply(item_id, "live")};
  } catch (const AccsError& error) {
    // No account is named, so a block here is stamped on every account row.
    record_block(error, std::nullopt);
    const std::int64_t now = clock_();
    const bool vanished = error.code() == "NOT_FOUND";
    // For a vanished item, the offers are cleared first. The write below then overwrites the sync
    // row, and ?5 keeps its status at "empty" rather than "error".
    if (vanished) store_offers(item_id, {});
    db_.write([&](Connection& c) {
      c.prepare(
           "INSERT INTO accsmarket_offer_sync (external_id, status, last_attempted_at, error, error_code) "
           "VALUES (?1, 'error', ?2, ?3, ?4) ON CONFLICT (external_id) DO UPDATE SET "
           "status = CASE WHEN ?5 THEN 'empty' ELSE 'error' END, last_attempted_at = "
           "excluded.last_attempted_at, "
           "error = excluded.error, error_code = excluded.error_code")
          .bind(1, item_id)
          .bind(2, now)
          .bind(3, std::string(error.what()))
          .bind(4, error.code())
          .bind(5, vanished ? 1 : 0)
          .run();
    });
    // The reply is still a 200 with the cached data, marked degraded with the error text.
    json reply = partners_reply(item_id, "db");
    reply["degraded"] = true;
    reply["error"] = vanished ? "该商品已在 AccsMarket 下架" : std::string(error.what());
    return {200, reply};
  }
}

// ---- catalogue sync ----

Reply AccsMarketService::start_sync(bool reset) {
  std::unique_lock lock(sync_mutex_);
  // A second start while a sync is running only reports progress.
  if (sync_running_) {
    lock.unlock();
    return {200, sync_progress()};
  }
  // Joins a finished earlier thread before a new one is assigned; assigning to a std::thread that
  // is still joinable calls std::terminate.
  if (sync_thread_.joinable()) sync_thread_.join();
  const std::int64_t now = clock_();
  auto row = db_.read([&](Connection& c) -> std::optional<std::string> {
    auto s = c.prepare("SELECT state FROM accsmarket_sync WHERE id = 1");
    if (!s.step()) return std::nullopt;
    return s.text(0);
  });
  // A fresh task list is fetched on reset, when no row exists, or after a finished run. Otherwise
  // a stopped or interrupted run resumes from its saved task_index.
  if (reset || !row || *row == "finished") {
    std::vector<outside::accsmarket::CatalogueTask> tasks;
    try {
      tasks = api_.catalogue_tasks();
    } catch (const AccsError& error) {
      record_block(error, std::nullopt);
      return {502, {{"error", std::string("读取 AccsMarket 目录失败: ") + error.what()}, {"finished", true}}};
    }
    json list = json::array();
    // Tasks are saved as [platform, subcategory] pairs, which pair_text reads back.
    for (const auto& t : tasks) list.push_back({t.platform, t.subcategory});
    db_.write([&](Connection& c) {
      c.prepare(
           "INSERT INTO accsmarket_sync (id, state, tasks, task_index, products_written, titles_healed, "
           "stopped_reason, started_at, updated_at) VALUES (1, 'running', ?1, 0, 0, 0, NULL, ?2, ?2) "
           "ON CONFLICT (id) DO UPDATE SET state = 'running', tasks = excluded.tasks, task_index = 0, "
           "products_written = 0, titles_healed = 0, stopped_reason = NULL, started_at = "
           "excluded.started_at, "
           "updated_at = excluded.updated_at, finished_at = NULL")
          .bind(1, list.dump())
          .bind(2, now)
          .run();
    });
  } else {
    db_.write([&](Connection& c) {
      c.prepare(
           "UPDATE accsmarket_sync SET state = 'running', stopped_reason = NULL, updated_at = ?1 WHERE id = "
           "1")
          .bind(1, now)
          .run();
    });
  }
  // Loads the totals before the thread starts so the progress returned below is already filled in.
  db_.read([&](Connection& c) {
    auto row_state = c.prepare("SELECT tasks, task_index FROM accsmarket_sync WHERE id = 1");
    if (!row_state.step()) return;
    json tasks = json::parse(row_state.text(0), nullptr, false);
    sync_total_ = tasks.is_array() ? static_cast<int>(tasks.size()) : 0;
    sync_done_ = static_cast<int>(row_state.integer(1));
  });
  // Set while sync_mutex_ is still held, so a concurrent start_sync or sync_progress never sees
  // the new thread as not running.
  sync_running_ = true;
  sync_stop_ = false;
  sync_error_.clear();
  sync_thread_ = std::thread([this] { run_sync(); });
  lock.unlock();
  return {200, sync_progress()};
}

bool AccsMarketService::resume_interrupted_sync() {
  // A row left in state "running", as run_sync leaves it after a stop, is resumed from its
  // task_index with reset false.
  const bool cut_off = db_.read([](Connection& c) {
    auto s = c.prepare("SELECT 1 FROM accsmarket_sync WHERE id = 1 AND state = 'running'");
    return s.step();
  });
  if (!cut_off) return false;
  log::info("accsmarket.sync", "outcome=resumed");
  return start_sync(false).status == 200;
}

void AccsMarketService::run_sync() {
  struct Row {
    json tasks;
    int index = 0;
  };
  auto row = db_.read([&](Connection& c) {
    auto s = c.prepare("SELECT tasks, task_index FROM accsmarket_sync WHERE id = 1");
    s.step();
    // Parsing does not throw: unreadable task text becomes a non-array, which gives a total of 0.
    return Row{json::parse(s.text(0), nullptr, false), static_cast<int>(s.integer(1))};
  });
  const int total = row.tasks.is_array() ? static_cast<int>(row.tasks.size()) : 0;
  {
    std::lock_guard lock(sync_mutex_);
    sync_total_ = total;
    sync_done_ = row.index;
  }
  std::string stopped;
  for (int i = row.index; i < total; ++i) {
    if (sync_stop_) return;  // left 'running': the next start resumes here
    const outside::accsmarket::CatalogueTask task{pair_text(row.tasks[i], 0), pair_text(row.tasks[i], 1)};
    {
      std::lock_guard lock(sync_mutex_);
      sync_current_ = task.platform + " / " + task.subcategory;
    }
    try {
      std::vector<outside::accsmarket::Item> items;
      // Fetches pages until the API's page count, stopping after 200 pages per section at most.
      for (int page = 1;; ++page) {
        auto result = api_.items(task, page);
        for (auto& item : result.items) items.push_back(std::move(item));
        if (page >= result.pages || page >= 200) break;
      }
      const std::int64_t now = clock_();
      db_.write([&](Connection& c) {
        int healed = 0;
        for (const auto& item : items) {
          const std::string title = collapse_space(item.title);
          auto old = c.prepare("SELECT title FROM accsmarket_items WHERE external_id = ?1");
          old.bind(1, item.id);
          // Counts a title as healed when the stored one differs only in whitespace, such as a
          // stored "a  b" against a new "a b".
          if (old.step() && old.text(0) != title && collapse_space(old.text(0)) == title) ++healed;
          // Empty titles become "#<id>"; an empty category or subcategory falls back to the
          // section being synced.
          c.prepare(
               "INSERT INTO accsmarket_items (external_id, title, url, category, subcategory, price, stock, "
               "rating, "
               "reject_rate, sales, synced_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
               "ON CONFLICT (external_id) DO UPDATE SET title = excluded.title, url = excluded.url, "
               "category = excluded.category, subcategory = excluded.subcategory, price = excluded.price, "
               "stock = excluded.stock, rating = excluded.rating, reject_rate = excluded.reject_rate, "
               "sales = excluded.sales, synced_at = excluded.synced_at")
              .bind(1, item.id)
              .bind(2, title.empty() ? "#" + std::to_string(item.id) : title)
              .bind(3, item.url)
              .bind(4, item.category.empty() ? task.platform : item.category)
              .bind(5, item.subcategory.empty() ? task.subcategory : item.subcategory)
              .bind(6, item.price)
              .bind(7, item.stock)
              .bind(8, item.rating)
              .bind(9, item.reject_rate)
              .bind(10, item.sales)
              .bind(11, now)
              .run();
        }
        // task_index advances in the same write as the section's items, so a resume starts at the
        // first section whose items were not saved.
        c.prepare(
             "UPDATE accsmarket_sync SET task_index = ?1, products_written = products_written + ?2, "
             "titles_healed = titles_healed + ?3, updated_at = ?4 WHERE id = 1")
            .bind(1, i + 1)
            .bind(2, static_cast<std::int64_t>(items.size()))
            .bind(3, healed)
            .bind(4, now)
            .run();
      });
      // Called after the write, so the listener sees the stored rows.
      if (goods_written_) {
        std::vector<std::int64_t> ids;
        for (const auto& item : items) ids.push_back(item.id);
        goods_written_(ids);
      }
      // The lock lasts until the end of the try block, covering only this update.
      std::lock_guard lock(sync_mutex_);
      sync_done_ = i + 1;
    } catch (const AccsError& error) {
      // A stop cuts the section's requests short: not the marketplace's doing.
      if (sync_stop_) return;
      record_block(error, std::nullopt);
      stopped = error.what();
      break;
    } catch (const std::exception& error) {
      if (sync_stop_) return;
      stopped = error.what();
      break;
    }
  }
  const std::int64_t now = clock_();
  db_.write([&](Connection& c) {
    // A stopped run sets state to "stopped" and keeps task_index, so the next start_sync without
    // reset resumes at the failed section.
    if (stopped.empty()) {
      // Items the finished sync no longer saw are off the marketplace.
      c.prepare(
           "UPDATE accsmarket_items SET stock = 0 WHERE synced_at < (SELECT started_at FROM accsmarket_sync "
           "WHERE id = 1)")
          .run();
      c.prepare(
           "UPDATE accsmarket_sync SET state = 'finished', finished_at = ?1, updated_at = ?1 WHERE id = 1")
          .bind(1, now)
          .run();
    } else {
      c.prepare(
           "UPDATE accsmarket_sync SET state = 'stopped', stopped_reason = ?1, updated_at = ?2 WHERE id = 1")
          .bind(1, stopped)
          .bind(2, now)
          .run();
    }
  });
  log::info("accsmarket.sync", stopped.empty() ? "outcome=finished" : "outcome=stopped");
  std::lock_guard lock(sync_mutex_);
  sync_running_ = false;
  sync_current_.clear();
}

// While a run is active, the in-memory counters are reported; otherwise the stored row's task
// count and task_index replace them, so progress is still correct after a restart. lastIncomplete
// names the section a stopped or interrupted run will resume at, and shows a blank pair once
// task_index is past the end.
json AccsMarketService::sync_progress() const {
  json progress;
  bool running;
  {
    std::lock_guard lock(sync_mutex_);
    running = sync_running_;
    progress = {
        {"total", sync_total_}, {"done", sync_done_}, {"current", sync_current_}, {"finished", !running}};
  }
  db_.read([&](Connection& c) {
    auto s = c.prepare(
        "SELECT state, tasks, task_index, products_written, titles_healed, stopped_reason, updated_at "
        "FROM accsmarket_sync WHERE id = 1");
    // productCount is reported even when no sync row exists yet.
    auto count = c.prepare("SELECT COUNT(*) FROM accsmarket_items");
    count.step();
    progress["productCount"] = count.integer(0);
    if (!s.step()) return;
    const std::string state = s.text(0);
    json tasks = json::parse(s.text(1), nullptr, false);
    const int index = static_cast<int>(s.integer(2));
    progress["productsWritten"] = s.integer(3);
    progress["titlesHealed"] = s.integer(4);
    progress["stoppedReason"] = s.optional_text(5) ? json(*s.optional_text(5)) : json(nullptr);
    if (!running && tasks.is_array()) {
      progress["total"] = tasks.size();
      progress["done"] = index;
    }
    if (!running && state != "finished" && tasks.is_array()) {
      json where = index < static_cast<int>(tasks.size()) ? tasks[index] : json::array({"", ""});
      progress["lastIncomplete"] = {{"currentTaskPlatform", pair_text(where, 0)},
                                    {"currentTaskSubcat", pair_text(where, 1)},
                                    {"taskIndex", index},
                                    {"updatedAt", s.integer(6)}};
    }
  });
  return progress;
}

// Moves the thread out under the lock and joins it outside, because run_sync takes sync_mutex_
// before it returns and would wait forever on a join made while holding it.
void AccsMarketService::wait_for_sync() {
  std::thread finished;
  {
    std::lock_guard lock(sync_mutex_);
    finished = std::move(sync_thread_);
  }
  if (finished.joinable()) finished.join();
}

void AccsMarketService::stop_sync() {
  // Only raises the flag. run_sync notices it before the next section or after a failed request,
  // and returns with the row still "running".
  sync_stop_ = true;
}

// ---- orders ----

namespace {

json order_json(store::Statement& s) {
  // Unparseable raw_response text becomes null instead of throwing. external_id is always null in
  // the output; the item id is sent as product_external_id.
  json raw = s.optional_text(20) ? json::parse(*s.optional_text(20), nullptr, false) : json(nullptr);
  if (raw.is_discarded()) raw = nullptr;
  auto text = [&](int i) { return s.optional_text(i) ? json(*s.optional_text(i)) : json(nullptr); };
  auto number = [&](int i) { return optional_number(s.optional_integer(i)); };
  return {{"id", s.integer(0)},
          {"external_id", nullptr},
          {"accs_order_id", text(1)},
          {"payment_id", text(2)},
          {"product_external_id", number(3)},
          {"partner_id", text(4)},
          {"product_title", s.text(5)},
          {"quantity", s.integer(6)},
          {"total_price", s.real(7)},
          {"payment_system", text(8)},
          {"status", s.text(9)},
          {"payment_url", text(10)},
          {"delivered_data", text(11)},
          {"deliver_error", text(12)},
          {"delivered_at", number(13)},
          {"payment_created_at", number(14)},
          {"expire_estimate_at", number(15)},
          {"expires_at", number(16)},
          {"crypto_address", text(17)},
          {"crypto_amount", text(18)},
          {"crypto_currency", text(19)},
          {"raw_response", raw},
          {"created_at", s.integer(21)},
          {"account_id", number(22)}};
}

}  // namespace

json AccsMarketService::orders() const {
  return db_.read([&](Connection& c) {
    json list = json::array();
    // The newest 500 orders, newest first, in the column order order_json reads.
    auto stmt = c.prepare(
        "SELECT id, accs_order_id, payment_id, external_id, partner_id, product_title, quantity, "
        "total_price, "
        "payment_system, status, payment_url, delivered_data, deliver_error, delivered_at, "
        "payment_created_at, "
        "expire_estimate_at, expires_at, crypto_address, crypto_amount, crypto_currency, raw_response, "
        "created_at, "
        "account_id FROM accsmarket_orders ORDER BY id DESC LIMIT 500");
    while (stmt.step()) list.push_back(order_json(stmt));
    return list;
  });
}

Reply AccsMarketService::place_order(const OrderRequest& request) {
  const PaymentSystem* system = nullptr;
  // The payment code must appear in payment_systems, whose entry also gives the minimum total.
  for (const auto& s : payment_systems())
    if (s.code == request.payment_system) system = &s;
  if (!system) return {400, {{"error", "不支持的支付方式"}}};
  if (request.quantity < 1 || request.quantity > 9999) return {400, {{"error", "数量无效"}}};
  auto account = account_by_email(request.email);
  if (!account) return {404, {{"error", "没有这个 AccsMarket 账号"}}};
  auto session = session_of(*account);
  if (!session) return {401, {{"error", "no session"}}};

  std::vector<Offer> offers;
  try {
    // Fresh offers are fetched and stored before buying, so the checks below and the saved table
    // use the marketplace's current prices.
    offers = api_.offers(request.item_id);
    store_offers(request.item_id, offers);
  } catch (const AccsError& error) {
    record_block(error, account->id);
    if (error.code() == "NOT_FOUND") store_offers(request.item_id, {});
    return {502, {{"error", std::string("读取供应商报价失败: ") + error.what()}}};
  }
  auto offer = std::find_if(offers.begin(), offers.end(),
                            [&](const Offer& o) { return o.partner_id == request.partner_id; });
  // A partner that is missing or short of stock gets a 409 with the refreshed partner list, so the
  // client can choose again.
  if (offer == offers.end() || offer->qty < request.quantity)
    return {409,
            {{"error", offer == offers.end() ? "该供应商已下架,请重新选择" : "该供应商库存不足,请重新选择"},
             {"partners", partners_reply(request.item_id, "live")["partners"]}}};
  // Rounds to three decimals: a price of 0.1234 times 3 gives 0.3702, which is stored as 0.370.
  const double total = std::round(offer->price * static_cast<double>(request.quantity) * 1000) / 1000;
  // The 1e-9 slack stops a total equal to the minimum from failing through floating-point error.
  if (total + 1e-9 < system->minimum) return {400, {{"error", "订单金额低于该支付方式的最低金额"}}};

  outside::accsmarket::Purchase purchase;
  try {
    purchase = api_.buy(*session, {request.item_id, request.partner_id, request.quantity,
                                   request.payment_system, offer->price});
  } catch (const AccsError& error) {
    if (error.code() == "NO_SESSION") {
      session_lost(account->id);
      return {401, {{"error", "no session"}}};
    }
    // The error carries the marketplace's current offers; they replace the stored ones before the
    // 409 is returned.
    if (error.code() == "OFFER_CHANGED") {
      std::vector<Offer> fresh;
      if (error.offers.is_array())
        for (const auto& o : error.offers)
          fresh.push_back({text_of(o, "partner_id"), o.value("price", 0.0), o.value("qty", std::int64_t{0})});
      store_offers(request.item_id, fresh);
      return {409,
              {{"error", error.what()}, {"partners", partners_reply(request.item_id, "live")["partners"]}}};
    }
    record_block(error, account->id);
    // A missing balance maps to 402; every other failure maps to 502.
    return {error.code() == "INSUFFICIENT_BALANCE" ? 402 : 502, {{"error", error.what()}}};
  }

  const std::int64_t now = clock_();
  const std::string title = db_.read([&](Connection& c) {
    auto s = c.prepare("SELECT title FROM accsmarket_items WHERE external_id = ?1");
    s.bind(1, request.item_id);
    // An item missing from the catalogue is titled "#<id>".
    return s.step() ? s.text(0) : "#" + std::to_string(request.item_id);
  });
  const std::optional<std::int64_t> estimate = parse_iso(text_of(purchase.raw, "expiration_estimate_date"));
  const std::int64_t order_id = db_.write([&](Connection& c) {
    // ?13 fills both expire_estimate_at and expires_at with the same estimate. The crypto columns
    // are filled only for unpaid orders, and payment_created_at only when there is a payment id.
    c.prepare(
         "INSERT INTO accsmarket_orders (account_id, accs_order_id, payment_id, external_id, partner_id, "
         "product_title, "
         "quantity, total_price, payment_system, status, payment_url, payment_created_at, "
         "expire_estimate_at, "
         "expires_at, crypto_address, crypto_amount, crypto_currency, raw_response, created_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13, ?14, ?15, ?16, ?17, ?18)")
        .bind(1, account->id)
        .bind(2, purchase.order_id)
        .bind(3, purchase.payment_id)
        .bind(4, request.item_id)
        .bind(5, request.partner_id)
        .bind(6, title)
        .bind(7, request.quantity)
        .bind(8, purchase.total > 0 ? purchase.total : total)
        .bind(9, request.payment_system)
        .bind(10, purchase.paid ? "paid" : "pending")
        .bind(11, purchase.payment_url)
        .bind(12, purchase.payment_id ? std::optional(now) : std::nullopt)
        .bind(13, estimate)
        .bind(14, purchase.paid ? std::optional<std::string>()
                                : std::optional(text_of(purchase.raw, "pay_address")))
        .bind(15, purchase.paid ? std::optional<std::string>()
                                : std::optional(text_of(purchase.raw, "pay_amount")))
        .bind(16, purchase.paid ? std::optional<std::string>()
                                : std::optional(text_of(purchase.raw, "pay_currency")))
        .bind(17, purchase.raw.dump())
        .bind(18, now)
        .run();
    if (purchase.balance)
      c.prepare("UPDATE accsmarket_accounts SET balance = ?2, balance_updated_at = ?3 WHERE id = ?1")
          .bind(1, account->id)
          .bind(2, *purchase.balance)
          .bind(3, now)
          .run();
    return c.last_insert_id();
  });
  log::info("accsmarket.order", "order=" + std::to_string(order_id) + (purchase.paid ? " paid=balance" : ""));
  // An order paid from balance is delivered at once. A failure reason is not reported here, and
  // poll_once retries the order while it has no delivered data.
  if (purchase.paid) {
    deliver(order_id);
    return {200, {{"orderId", order_id}, {"balance", purchase.balance ? json(*purchase.balance) : json(0)}}};
  }
  return {200,
          {{"orderId", order_id},
           {"paymentId", purchase.payment_id.value_or("")},
           {"paymentUrl", purchase.payment_url.value_or("")}}};
}

std::optional<std::string> AccsMarketService::deliver(std::int64_t order_id) {
  struct Target {
    std::optional<std::int64_t> account_id, item_id;
    std::string accs_order_id, partner_id, status;
  };
  auto target = db_.read([&](Connection& c) -> std::optional<Target> {
    auto s = c.prepare(
        "SELECT account_id, external_id, accs_order_id, partner_id, status FROM accsmarket_orders WHERE id = "
        "?1");
    s.bind(1, order_id);
    if (!s.step()) return std::nullopt;
    return Target{s.optional_integer(0), s.optional_integer(1), s.optional_text(2).value_or(""),
                  s.optional_text(3).value_or(""), s.text(4)};
  });
  // These early returns leave the order untouched, so a later poll or redeliver can try again.
  if (!target) return "没有这个订单";
  if (target->accs_order_id.empty()) return "订单没有 AccsMarket 订单号";
  auto account = target->account_id ? account_by_id(*target->account_id) : std::nullopt;
  if (!account) return "下单账号已删除";
  auto session = session_of(*account);
  if (!session) return "no session";
  // Records the error on an order that is not yet delivered. failed marks it "failed" as well,
  // which happens only when the download returned HTTP 410.
  auto note_error = [&](const std::string& error, bool failed) {
    db_.write([&](Connection& c) {
      c.prepare(
           "UPDATE accsmarket_orders SET deliver_error = ?2, status = CASE WHEN ?3 THEN 'failed' ELSE status "
           "END "
           "WHERE id = ?1 AND status != 'delivered'")
          .bind(1, order_id)
          .bind(2, error)
          .bind(3, failed ? 1 : 0)
          .run();
    });
  };
  std::string text;
  try {
    text = api_.download(*session, target->accs_order_id);
  } catch (const AccsError& error) {
    if (error.code() == "NO_SESSION") {
      session_lost(account->id);
      return "no session";
    }
    // Nothing is recorded while the seller has not delivered; the order keeps its status and is
    // retried.
    if (error.code() == "NOT_DELIVERED") return "卖家尚未交付";
    record_block(error, account->id);
    note_error(error.what(), error.http_status() == 410);
    return std::string(error.what());
  }
  // The notice is kept as deliver_error and the status stays as it is, so the throttling text is
  // never stored as delivered lines.
  if (is_rate_limit_notice(text)) {
    note_error(text.substr(0, 300), false);
    return text.substr(0, 300);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits on newlines, trims each line (which also removes a trailing \r) and skips blank lines:
  // "a\n\nb\n" gives "a" and "b". Setting start to end + 1 ends the loop after the last segment.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.erase(0, 1);
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.empty()) {
    note_error("AccsMarket 交付了空内容", false);
    return "AccsMarket 交付了空内容";
  }
  const std::int64_t now = clock_();
  // The lines go into the pool and the order is marked delivered in one write callback; added
  // counts only the lines deliver_line reports as added.
  int added = db_.write([&](Connection& c) {
    const std::optional<std::string> item_ref =
        target->item_id ? std::optional(std::to_string(*target->item_id)) : std::nullopt;
    const std::string pool =
        item_ref ? suppliers::member_pool(c, "accsmarket", *item_ref) : "accsmarket/unknown";
    int count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (suppliers::deliver_line(c, {.supplier_code = "accsmarket",
                                      .order_id = order_id,
                                      .line_no = static_cast<std::int64_t>(i),
                                      .pool_key = pool,
                                      .line = lines[i],
                                      .item_ref = item_ref,
                                      .partner_id = target->partner_id}) == suppliers::LineOutcome::added)
        ++count;
    }
    std::string joined;
    for (const auto& line : lines) joined += (joined.empty() ? "" : "\n") + line;
    // COALESCE keeps the time of the first delivery when an order is delivered again.
    c.prepare(
         "UPDATE accsmarket_orders SET status = 'delivered', delivered_data = ?2, deliver_error = NULL, "
         "delivered_at = COALESCE(delivered_at, ?3) WHERE id = ?1")
        .bind(1, order_id)
        .bind(2, joined)
        .bind(3, now)
        .run();
    return count;
  });
  log::info("accsmarket.delivered", "order=" + std::to_string(order_id) + " added=" + std::to_string(added));
  return std::nullopt;
}

Reply AccsMarketService::lookup_payment(const std::string& payment_id, bool estimate_only) {
  const std::int64_t now = clock_();
  {
    // A payment still in its cooldown is answered without a remote call; retryAfterSeconds rounds
    // up, so 1500 ms remaining gives 2.
    std::lock_guard lock(cooldown_mutex_);
    auto it = payment_cooldown_.find(payment_id);
    if (it != payment_cooldown_.end() && it->second > now)
      return {200,
              {{"skipped", true},
               {"reason", "cooldown"},
               {"cooldownUntil", it->second},
               {"retryAfterSeconds", (it->second - now + 999) / 1000}}};
  }
  // When several orders share the payment id, the newest one is used.
  auto order = db_.read([&](Connection& c) -> std::optional<std::pair<std::int64_t, std::string>> {
    auto s =
        c.prepare("SELECT id, status FROM accsmarket_orders WHERE payment_id = ?1 ORDER BY id DESC LIMIT 1");
    s.bind(1, payment_id);
    if (!s.step()) return std::nullopt;
    return std::pair{s.integer(0), s.text(1)};
  });
  if (!order) return {404, {{"error", "没有这个支付单"}}};
  json raw;
  try {
    raw = api_.payment(payment_id);
  } catch (const AccsError& error) {
    // Throttling sets a per-payment cooldown: a retry_after of 30 s waits 60 s because of the
    // floor, 120 s waits 120 s, and no value waits 90 s.
    if (error.blocked() || error.code() == "RATE_LIMITED") {
      record_block(error, std::nullopt);
      const std::int64_t wait = error.retry_after_seconds > 0
                                    ? std::max(error.retry_after_seconds * 1000, kMinCooldownMs)
                                    : kDefaultCooldownMs;
      {
        std::lock_guard lock(cooldown_mutex_);
        payment_cooldown_[payment_id] = now + wait;
      }
      json body = {{"error", error.what()},
                   {"blocked", true},
                   {"upstreamStatus", error.http_status()},
                   {"cooldownUntil", now + wait}};
      if (error.retry_after_seconds > 0) body["retryAfterSeconds"] = error.retry_after_seconds;
      return {429, body};
    }
    // Other failures set no cooldown.
    return {502, {{"error", error.what()}, {"upstreamStatus", error.http_status()}}};
  }
  const std::optional<std::int64_t> estimate = parse_iso(text_of(raw, "expiration_estimate_date"));
  const std::string status = order_status_of_payment(text_of(raw, "payment_status"));
  const bool paid_now = db_.write([&](Connection& c) {
    // The raw reply and any non-empty crypto fields are refreshed every time; estimate_only stops
    // before the status is changed.
    c.prepare(
         "UPDATE accsmarket_orders SET raw_response = ?2, expire_estimate_at = COALESCE(?3, "
         "expire_estimate_at), "
         "crypto_address = COALESCE(NULLIF(?4, ''), crypto_address), crypto_amount = COALESCE(NULLIF(?5, "
         "''), "
         "crypto_amount), crypto_currency = COALESCE(NULLIF(?6, ''), crypto_currency) WHERE id = ?1")
        .bind(1, order->first)
        .bind(2, raw.dump())
        .bind(3, estimate)
        .bind(4, text_of(raw, "pay_address"))
        .bind(5, text_of(raw, "pay_amount"))
        .bind(6, text_of(raw, "pay_currency"))
        .run();
    if (estimate_only || status == "pending") return false;
    // Only a pending order moves, so a paid, delivered or failed status is never overwritten by a
    // later lookup.
    c.prepare("UPDATE accsmarket_orders SET status = ?2 WHERE id = ?1 AND status = 'pending'")
        .bind(1, order->first)
        .bind(2, status)
        .run();
    return status == "paid";
  });
  // Delivery also runs when the order was already paid before this lookup, so a paid order whose
  // delivery failed is tried again.
  if (paid_now || (!estimate_only && order->second == "paid")) deliver(order->first);
  {
    std::lock_guard lock(cooldown_mutex_);
    // A successful lookup ends any cooldown for this payment.
    payment_cooldown_.erase(payment_id);
  }
  if (estimate_only) return {200, {{"skipped", false}, {"expire_estimate_at", optional_number(estimate)}}};
  // Read after delivery, so the reply shows "delivered" when delivery succeeded.
  auto current = db_.read([&](Connection& c) {
    auto s = c.prepare("SELECT status FROM accsmarket_orders WHERE id = ?1");
    s.bind(1, order->first);
    s.step();
    return s.text(0);
  });
  return {200,
          {{"skipped", false},
           {"status", current},
           {"expire_estimate_at", optional_number(estimate)},
           {"raw_response", raw}}};
}

Reply AccsMarketService::payment_info(const std::string& payment_id) {
  return lookup_payment(payment_id, false);
}
Reply AccsMarketService::payment_estimate(const std::string& payment_id) {
  return lookup_payment(payment_id, true);
}

Reply AccsMarketService::redeliver(std::int64_t order_id) {
  auto reason = deliver(order_id);
  if (reason) return {200, {{"success", false}, {"reason", *reason}}};
  return {200, {{"success", true}}};
}

Reply AccsMarketService::reconcile() {
  std::vector<Account> accounts = db_.read([&](Connection& c) {
    std::vector<Account> list;
    auto s = c.prepare(
        "SELECT id, email, session_valid, last_login, session_expires, balance, balance_updated_at, "
        "last_blocked_at, "
        "last_block_code FROM accsmarket_accounts ORDER BY id");
    while (s.step()) list.push_back(account_of<Account>(s));
    return list;
  });
  int imported = 0, delivered = 0, reached = 0;
  // The message reported if no account can be reached: either there are no accounts or none has a
  // usable session.
  std::string last_error = accounts.empty() ? "没有 AccsMarket 账号" : "没有在线的 AccsMarket 账号";
  for (const auto& account : accounts) {
    auto session = session_of(account);
    if (!session) continue;
    std::vector<outside::accsmarket::RemoteOrder> remote;
    try {
      remote = api_.orders(*session);
      ++reached;
    } catch (const AccsError& error) {
      // A rejected cookie flags the account; record_block changes nothing unless the error is a
      // block.
      if (error.code() == "NO_SESSION") session_lost(account.id);
      record_block(error, account.id);
      last_error = error.what();
      continue;
    }
    const std::int64_t now = clock_();
    for (const auto& r : remote) {
      // Remote orders are matched by accs_order_id, and a local order with delivered_data counts
      // as delivered whatever its status. Unknown orders are imported: remote "delivered" or
      // "paid" becomes "paid", "failed" stays "failed", and anything else becomes "pending".
      auto local = db_.write([&](Connection& c) -> std::pair<std::int64_t, std::string> {
        auto s = c.prepare(
            "SELECT id, status, delivered_data IS NOT NULL FROM accsmarket_orders WHERE accs_order_id = ?1");
        s.bind(1, r.order_id);
        if (s.step()) return {s.integer(0), s.integer(2) ? "delivered" : s.text(1)};
        const std::string status = r.status == "delivered" || r.status == "paid" ? "paid"
                                   : r.status == "failed"                        ? "failed"
                                                                                 : "pending";
        c.prepare(
             "INSERT INTO accsmarket_orders (account_id, accs_order_id, payment_id, external_id, partner_id, "
             "product_title, quantity, total_price, status, created_at) VALUES (?1, ?2, NULLIF(?3, ''), ?4, "
             "?5, ?6, "
             "?7, ?8, ?9, ?10)")
            .bind(1, account.id)
            .bind(2, r.order_id)
            .bind(3, r.payment_id)
            .bind(4, r.item_id)
            .bind(5, r.partner_id)
            .bind(6, collapse_space(r.title))
            .bind(7, r.quantity)
            .bind(8, r.total)
            .bind(9, status)
            .bind(10, r.created_at > 0 ? r.created_at : now)
            .run();
        ++imported;
        return {c.last_insert_id(), status};
      });
      // Only orders the marketplace shows as delivered, but which are not delivered here, are
      // downloaded; a pending one is moved to "paid" first.
      if (r.status == "delivered" && local.second != "delivered") {
        if (local.second == "pending")
          db_.write([&](Connection& c) {
            c.prepare("UPDATE accsmarket_orders SET status = 'paid' WHERE id = ?1 AND status = 'pending'")
                .bind(1, local.first)
                .run();
          });
        // deliver returns nullopt on success, so the negation counts successful deliveries.
        if (!deliver(local.first)) ++delivered;
      }
    }
  }
  // 502 only when no account could be reached; if at least one was reached, the call reports
  // success even when others failed.
  if (reached == 0) return {502, {{"success", false}, {"error", last_error}}};
  return {200, {{"success", true}, {"imported", imported}, {"delivered", delivered}}};
}

Reply AccsMarketService::recharge(const std::string& email, double sum_usd,
                                  const std::string& payment_system) {
  // Per the payment_systems table, these two are the balance and "Other crypto" entries, neither
  // of which can be used to top up.
  if (payment_system == "34" || payment_system == "107")
    return {400, {{"success", false}, {"error", "不支持的币种"}}};
  bool known = false;
  for (const auto& s : payment_systems()) known |= s.code == payment_system;
  if (!known) return {400, {{"success", false}, {"error", "不支持的币种"}}};
  // The negated form also rejects NaN, which fails both comparisons.
  if (!(sum_usd > 0 && sum_usd <= 10000)) return {400, {{"success", false}, {"error", "金额无效"}}};
  auto account = account_by_email(email);
  if (!account) return {404, {{"success", false}, {"error", "没有这个 AccsMarket 账号"}}};
  auto session = session_of(*account);
  if (!session) return {409, {{"success", false}, {"error", "no session"}}};
  try {
    // The remote ticket id is stored so that recharge_status can ask about it later.
    auto ticket = api_.recharge(*session, sum_usd, payment_system);
    const std::int64_t id = db_.write([&](Connection& c) {
      c.prepare(
           "INSERT INTO accsmarket_recharges (account_id, remote_id, sum_usd, payment_system, created_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5)")
          .bind(1, account->id)
          .bind(2, ticket.id)
          .bind(3, sum_usd)
          .bind(4, payment_system)
          .bind(5, clock_())
          .run();
      return c.last_insert_id();
    });
    return {200,
            {{"success", true},
             {"id", id},
             {"cryptoAmount", ticket.pay_amount},
             {"payCurrency", ticket.pay_currency},
             {"cryptoAddress", ticket.pay_address},
             {"paymentUrl", ticket.payment_url}}};
  } catch (const AccsError& error) {
    if (error.code() == "NO_SESSION") {
      session_lost(account->id);
      return {409, {{"success", false}, {"error", "no session"}}};
    }
    record_block(error, account->id);
    return {502, {{"success", false}, {"error", error.what()}}};
  }
}

Reply AccsMarketService::recharge_status(std::int64_t id) {
  struct Row {
    std::int64_t account_id;
    std::string remote_id;
    bool arrived;
  };
  auto row = db_.read([&](Connection& c) -> std::optional<Row> {
    auto s = c.prepare("SELECT account_id, remote_id, arrived FROM accsmarket_recharges WHERE id = ?1");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return Row{s.integer(0), s.text(1), s.integer(2) != 0};
  });
  if (!row) return {404, {{"success", false}, {"error", "没有这个充值单"}}};
  // Once arrival is recorded, later checks answer from the table without a remote call.
  if (row->arrived) return {200, {{"success", true}, {"arrived", true}}};
  auto account = account_by_id(row->account_id);
  if (!account) return {404, {{"success", false}, {"error", "充值账号已删除"}}};
  auto session = session_of(*account);
  if (!session) return {409, {{"success", false}, {"error", "no session"}}};
  try {
    if (!api_.recharge_arrived(*session, row->remote_id))
      return {200, {{"success", true}, {"arrived", false}}};
  } catch (const AccsError& error) {
    record_block(error, account->id);
    return {502, {{"success", false}, {"error", error.what()}}};
  }
  // Arrival is recorded before the balance refresh, and the result of that refresh is ignored.
  db_.write([&](Connection& c) {
    c.prepare("UPDATE accsmarket_recharges SET arrived = 1 WHERE id = ?1").bind(1, id).run();
  });
  refresh_balance(account->email);
  return {200, {{"success", true}, {"arrived", true}}};
}

// ---- background ----

void AccsMarketService::poll_once() {
  struct Due {
    std::int64_t id;
    std::string payment_id, status;
  };
  auto due = db_.read([&](Connection& c) {
    std::vector<Due> list;
    // At most 20 orders, oldest id first: pending orders with a payment id created in the last 2
    // hours, and paid undelivered orders that either have no delivery error or were created in the
    // last 10 minutes. Older paid orders with an error wait for a manual redeliver.
    auto s = c.prepare(
        "SELECT id, COALESCE(payment_id, ''), status FROM accsmarket_orders WHERE (status = 'pending' AND "
        "payment_id IS NOT NULL AND created_at > ?1) OR (status = 'paid' AND delivered_data IS NULL AND "
        "(deliver_error IS NULL OR created_at > ?2)) ORDER BY id LIMIT 20");
    const std::int64_t now = clock_();
    s.bind(1, now - std::int64_t{2 * 3600 * 1000}).bind(2, now - std::int64_t{10 * 60 * 1000});
    while (s.step()) list.push_back({s.integer(0), s.text(1), s.text(2)});
    return list;
  });
  for (const auto& order : due) {
    // Each order's exception is caught and logged separately, so one failure does not stop the
    // rest of the batch.
    try {
      if (order.status == "pending")
        lookup_payment(order.payment_id, false);
      else
        deliver(order.id);
    } catch (const std::exception&) {
      log::warn("accsmarket.poll_failed", "order=" + std::to_string(order.id));
    }
  }
}

void AccsMarketService::poll_loop(std::chrono::milliseconds interval) {
  std::unique_lock lock(poll_mutex_);
  // wait_for with a predicate returns true as soon as poll_stop_ is set and false on timeout, so
  // poll_once runs once per interval until a stop. The lock is released around poll_once so the
  // destructor can set poll_stop_ meanwhile; the loop sees it at the next wait.
  while (!poll_wake_.wait_for(lock, interval, [this] { return poll_stop_; })) {
    lock.unlock();
    poll_once();
    lock.lock();
  }
}

}  // namespace morvik::suppliers
