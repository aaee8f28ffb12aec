/*
 * Runs customer accounts: mailed-code and password logins, sessions, password changes and wallet
 * recharges, with all state held in the database through AccountStore. Session tokens are stored
 * as plain SHA-256 hashes. Codes are stored as a keyed hash under code_key_ that binds purpose and
 * address. Rate limits come from policy_, and every time comes from clock_. The code-issue limits
 * are checked inside the same write transaction that records the request. The public wrappers turn
 * a Login outcome into a Refusal through answered. A recharge row is inserted before its payment
 * is opened and is dropped again when the provider fails.
 */
#include "accounts/account_service.hpp"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "shop/money.hpp"
#include "shop/refusal.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace morvik::accounts {

using shop::Reason;
using shop::Refusal;
using shop::Wording;
using store::Connection;

namespace {

// Both bounds count code points, not bytes, as check_new_password does.
constexpr std::size_t kPasswordMin = 8;
constexpr std::size_t kPasswordMax = 128;
// A recharge's payment is quoted for this long; a payment confirmed later
// still credits the wallet, since the money has arrived.
constexpr std::int64_t kRechargePaymentWindowMs = 20 * 60 * 1000;

// ------------------------------------------------------------------ texts --
// Calls that carry a locale answer in it; all others in Chinese.

constexpr Wording kInvalidEmail{"邮箱格式不正确", "Please enter a valid email address",
                                "メールアドレスの形式が正しくありません", "이메일 형식이 올바르지 않습니다"};
// The {sec} placeholder is filled by in(). The text serves both the per-address code gap and the
// password back-off, and the back-off always uses the Chinese form.
constexpr Wording kTooSoon{"请求过于频繁，请 {sec} 秒后再试",
                           "Please wait {sec} s before asking for another code",
                           "{sec} 秒後にもう一度お試しください", "{sec}초 후에 다시 시도해 주세요"};
constexpr Wording kTooBusy{"当前请求过多，请稍后再试",
                           "Too many requests right now, please try again shortly",
                           "リクエストが集中しています。しばらくしてからお試しください",
                           "요청이 너무 많습니다. 잠시 후 다시 시도해 주세요"};
constexpr Wording kSendFailed{"验证码发送失败，请稍后再试",
                              "The code could not be sent, please try again later",
                              "確認コードを送信できませんでした。しばらくしてからお試しください",
                              "인증 코드를 보내지 못했습니다. 잠시 후 다시 시도해 주세요"};
constexpr Wording kLoginSubject{"云栈铺登录验证码", "Your Zentro login code", "ソラバコ ログイン確認コード",
                                "하늘창고 로그인 인증 코드"};
constexpr Wording kLoginText{
    "你的登录验证码是 {code}，10 分钟内有效，仅可使用一次。\n如果不是你本人操作，请忽略这封邮件。",
    "Your login code is {code}. It is valid for 10 minutes and works once.\n"
    "If you did not ask for it, you can ignore this mail.",
    "ログイン確認コードは {code} です。有効期限は 10 分で、1 回のみ使用できます。\n"
    "お心当たりのない場合は、このメールを破棄してください。",
    "로그인 인증 코드는 {code}입니다. 10분 동안 유효하며 한 번만 사용할 수 있습니다.\n"
    "본인이 요청하지 않았다면 이 메일을 무시하세요."};
constexpr Wording kResetSubject{"云栈铺重置密码验证码", "Your Zentro password reset code",
                                "ソラバコ パスワード再設定コード", "하늘창고 비밀번호 재설정 코드"};
constexpr Wording kResetText{
    "你正在重置登录密码，验证码是 {code}，10 "
    "分钟内有效，仅可使用一次。\n如果不是你本人操作，请忽略这封邮件。",
    "Your code to reset your password is {code}. It is valid for 10 minutes and works once.\n"
    "If you did not ask for it, you can ignore this mail.",
    "パスワード再設定の確認コードは {code} です。有効期限は 10 分で、1 回のみ使用できます。\n"
    "お心当たりのない場合は、このメールを破棄してください。",
    "비밀번호 재설정 인증 코드는 {code}입니다. 10분 동안 유효하며 한 번만 사용할 수 있습니다.\n"
    "본인이 요청하지 않았다면 이 메일을 무시하세요."};

// Calls without a locale answer in Chinese only.
constexpr const char* kWrongCode = "验证码错误，请重新输入";
constexpr const char* kInvalidCode = "验证码无效或已过期，请重新获取";
constexpr const char* kWrongPassword = "邮箱或密码错误";
constexpr const char* kPasswordLocked = "密码错误次数过多，请 15 分钟后再试，或使用验证码登录";
constexpr const char* kPasswordTooShort = "密码至少 8 位";
constexpr const char* kPasswordTooLong = "密码不能超过 128 位";
constexpr const char* kCurrentPasswordMissing = "请输入当前密码";
constexpr const char* kCurrentPasswordWrong = "当前密码不正确";
constexpr const char* kAmountInvalid = "请输入有效的充值金额";
constexpr const char* kAmountDecimals = "金额最多保留两位小数";
constexpr const char* kAmountTooLarge = "单笔金额不能超过 $10000.00";
constexpr const char* kPayMethodUnknown = "不支持的支付方式";
constexpr const char* kPayMethodUnavailable = "该支付方式暂不可用";
constexpr const char* kCurrencyMissing = "请选择币种";
constexpr const char* kRechargeUnknown = "充值订单不存在";

// ---------------------------------------------------------------- secrets --
// Tokens and codes are kept only as SHA-256 hashes, passwords as Argon2id.

void ensure_sodium() {
  // A function-local static, so sodium_init runs once on first use. A failed initialisation is
  // remembered, and every later call throws again.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

std::string sha256_hex(std::string_view text) {
  ensure_sodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // Two hex digits per digest byte plus the terminator that sodium_bin2hex writes, giving 64
  // characters for 32 bytes.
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
  // The raw bytes are wiped and only the hex copy leaves. Its 64 lowercase hex digits are exactly
  // the shape is_token_shaped accepts.
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

std::string random_digits(int count) {
  ensure_sodium();
  std::string digits;
  // randombytes_uniform(10) draws 0 to 9 without modulo bias. Leading zeros are kept, so six
  // digits give one of 1,000,000 codes.
  for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return digits;
}

bool is_token_shaped(std::string_view token) {
  // Accepts only strings shaped like random_token output, so anything else is turned away before
  // any hashing or database look-up.
  return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Binds the code to its address and purpose, so a code never works elsewhere.

bool same_hash(const std::string& a, const std::string& b) {
  // Sizes are compared first because sodium_memcmp needs equal lengths. The content comparison
  // then takes the same time wherever the strings differ.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hash_password(const std::string& password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  // The result string carries its own algorithm, parameters and salt, so password_matches needs
  // nothing else stored. A nonzero return means the memory limit could not be met.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool password_matches(const std::string& hash, const std::string& password) {
  ensure_sodium();
  // The stored hash is read through c_str as a NUL-terminated string. A malformed hash reads as a
  // mismatch.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Addresses without a password still pay for one verification, so the time a
// failed login takes does not tell registered addresses apart.
const std::string& decoy_password_hash() {
  // Built once from a random token on first use, so no typed password can be expected to match it.
  static const std::string hash = hash_password(random_token());
  return hash;
}

std::int64_t ceil_seconds(std::int64_t ms) {
  // Rounds up to whole seconds and never returns less than 1. For example, 1 ms gives 1, 1000
  // gives 1 and 1001 gives 2, and zero or negative input still gives 1. A refusal therefore never
  // says to wait 0 seconds.
  return std::max<std::int64_t>(1, (ms + 999) / 1000);
}

// The outcome of a login as the customer reads it.
constexpr std::int64_t kForgetFailuresMs = 24LL * 3600 * 1000;

// Names the per-client failure counter for each purpose. These are kept apart from the "password"
// counter used by verify_password_counted.
std::string_view code_kind(CodePurpose purpose) {
  return purpose == CodePurpose::login ? "code:login" : "code:reset";
}

// Returns ok unchanged and throws for every other outcome. wrong uses the caller's message, locked
// becomes too_many_requests, and invalid or any unlisted value ends as the expired-code message.
Login answered(Login login, const char* wrong) {
  switch (login.outcome) {
    case Login::ok:
      return login;
    case Login::wrong:
      throw Refusal(Reason::unauthorized, wrong);
    case Login::locked:
      throw Refusal(Reason::too_many_requests, kPasswordLocked);
    case Login::invalid:
      break;
  }
  throw Refusal(Reason::unauthorized, kInvalidCode);
}

}  // namespace

bool is_recharge_id(std::string_view id) {
  // Accepts 2 to 32 characters: an "R" followed by 1 to 31 digits. open_recharge builds "R", a
  // 13-digit millisecond time and 6 random digits, which makes 20 characters.
  return id.size() >= 2 && id.size() <= 32 && id.front() == 'R' &&
         std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The database, stores, settings and mail transport are held by reference, so they must outlive
// the service.
AccountService::AccountService(store::Database& db, store::AccountStore& accounts,
                               const store::SettingsStore& settings, mail::MailTransport& mail,
                               payments::Providers providers, Clock clock)
    : db_(db),
      accounts_(accounts),
      settings_(settings),
      mail_(mail),
      providers_(providers),
      clock_(std::move(clock)) {}

// ----------------------------------------------------------------- sessions --

std::string AccountService::start_session(Connection& c, std::int64_t customer_id) {
  const std::int64_t now = clock_();
  std::string token = random_token();
  // Only the token's SHA-256 reaches the store; the raw token is returned once. This runs in the
  // caller's transaction, so a login commits its session together with its other writes.
  store::AccountStore::start_session(c, sha256_hex(token), customer_id, now, now + policy_.session_idle_ms);
  return token;
}

std::string AccountService::create_session(std::int64_t customer_id) {
  // Opens its own write transaction, for callers not already inside one.
  return db_.write([&](Connection& c) { return start_session(c, customer_id); });
}

void AccountService::end_session(const std::string& token) {
  // A malformed token is ignored without a database call.
  if (is_token_shaped(token)) accounts_.end_session(sha256_hex(token));
}

std::optional<shop::Customer> AccountService::customer_by_token(const std::string& token) {
  if (!is_token_shaped(token)) return std::nullopt;
  const std::string hash = sha256_hex(token);
  const std::int64_t now = clock_();
  auto session = accounts_.session(hash);
  // A session whose stored end equals now is already over.
  if (!session || session->expires_at <= now) return std::nullopt;
  // Moving the end costs a write; once a minute is precise enough for an
  // idle time counted in hours.
  const std::int64_t next_end = now + policy_.session_idle_ms;
  // The end moves only when it would gain at least a minute. For example, 30 s after the last
  // extension, next_end minus expires_at is 30,000 ms, so nothing is written. A false result from
  // extend_session rejects the token.
  if (next_end - session->expires_at >= 60 * 1000 && !accounts_.extend_session(hash, now, next_end))
    return std::nullopt;
  return session->customer;
}

// ------------------------------------------------------------------- logins --

std::string AccountService::login_email(std::string_view typed, shop::Locale locale) {
  // The address is normalised before it is validated, so the check applies to the stored form.
  std::string email = store::AccountStore::normalise_email(typed);
  if (!store::AccountStore::is_valid_email(email)) throw Refusal(Reason::invalid, kInvalidEmail.in(locale));
  return email;
}

void AccountService::check_new_password(std::string_view password) {
  // Counts code points rather than bytes: eight CJK characters (24 bytes) meet the minimum, and
  // 128 four-byte emoji (512 bytes) stay within the maximum.
  std::size_t length = util::count_code_points(password);
  if (length < kPasswordMin) throw Refusal(Reason::invalid, kPasswordTooShort);
  if (length > kPasswordMax) throw Refusal(Reason::invalid, kPasswordTooLong);
}

std::string AccountService::code_hash(const std::string& email, CodePurpose purpose,
                                      std::string_view code) const {
  // Purpose and address are hashed together with the digits, separated by newlines. A login code
  // therefore never matches a reset code or another address's code. While code_key_ is the random
  // default, hashes do not survive a restart.
  return code_key_.keyed_hash("login-code", std::string(purpose == CodePurpose::login ? "login" : "reset") +
                                                "\n" + email + "\n" + std::string(code));
}

CodeIssue AccountService::issue_code(const std::string& email, CodePurpose purpose, std::string_view client) {
  using store::AccountStore;
  // Normalised once, so the request records, failure counters and code row all use the same form.
  const std::string address = AccountStore::normalise_email(email);
  return db_.write([&](Connection& c) {
    const std::int64_t now = clock_();
    constexpr std::int64_t minute = 60 * 1000;
    // Housekeeping in the same transaction. Request rows older than the larger of the gap and one
    // minute are no longer needed by either check below. Client failures older than a day and
    // expired codes are also dropped.
    AccountStore::forget_code_requests_until(c, now - std::max(policy_.code_request_gap_ms, minute));
    AccountStore::forget_client_failures_until(c, now - kForgetFailuresMs);
    AccountStore::delete_expired_codes(c, now);

    // The per-address gap is checked first. Example: with a 60 s gap and a last request 45 s ago,
    // the wait is last + 60000 − now = 15000 ms, reported as 15 s.
    if (auto last = AccountStore::last_code_request(c, address);
        last && now - *last < policy_.code_request_gap_ms)
      return CodeIssue{CodeIssue::too_soon, {}, ceil_seconds(*last + policy_.code_request_gap_ms - now)};
    // An empty client skips the per-client limit, leaving only the global one.
    if (!client.empty()) {
      auto mine = AccountStore::code_requests_since(c, now - minute, client);
      // The wait lasts until the oldest request in the window falls out: an oldest request 50 s
      // ago gives 10 s.
      if (mine.count >= policy_.code_requests_per_client_minute)
        return CodeIssue{CodeIssue::too_busy, {}, ceil_seconds(mine.oldest_at + minute - now)};
    }
    auto everyone = AccountStore::code_requests_since(c, now - minute, std::nullopt);
    if (everyone.count >= policy_.code_requests_per_minute)
      return CodeIssue{CodeIssue::too_busy, {}, ceil_seconds(everyone.oldest_at + minute - now)};

    // A request is recorded only after every limit passes, so refused requests do not use up the
    // allowance.
    AccountStore::record_code_request(c, address, now, client);
    AccountStore::clear_client_failures(c, code_kind(purpose), address);  // a new code, new tries
    std::string code = random_digits(6);
    // Only the keyed hash is stored. The clear digits go back to the caller for the mail.
    AccountStore::put_code(c, address, purpose, code_hash(address, purpose, code), now,
                           now + policy_.code_lifetime_ms);
    return CodeIssue{CodeIssue::issued, std::move(code), 0};
  });
}

void AccountService::withdraw_code(const std::string& email, CodePurpose purpose) {
  const std::string address = store::AccountStore::normalise_email(email);
  db_.write([&](Connection& c) {
    store::AccountStore::delete_code(c, address, purpose);
    // Dropping the last request record lifts the per-address gap, so the customer can ask again at
    // once after a failed mail.
    store::AccountStore::drop_last_code_request(c, address);
  });
}

void AccountService::send_code(const std::string& email, CodePurpose purpose, shop::Locale locale,
                               std::string_view client) {
  // issue_code has committed by now, so the code is live while the mail is being sent.
  CodeIssue issue = issue_code(email, purpose, client);
  if (issue.outcome == CodeIssue::too_soon)
    throw Refusal(Reason::too_many_requests,
                  kTooSoon.in(locale, {{"sec", std::to_string(issue.wait_seconds)}}));
  if (issue.outcome == CodeIssue::too_busy) throw Refusal(Reason::too_many_requests, kTooBusy.in(locale));
  const Wording& subject = purpose == CodePurpose::login ? kLoginSubject : kResetSubject;
  const Wording& text = purpose == CodePurpose::login ? kLoginText : kResetText;
  try {
    mail_.send(
        store::Mail{email, subject.in(locale), text.in(locale, {{"code", issue.code}}), clock_(), true});
  } catch (const std::exception& e) {
    // Any exception from the transport takes the code back. The customer sees a generic failure,
    // and the reason goes only to the log.
    withdraw_code(email, purpose);
    log::error("mail.failure", std::string("reason=\"") + e.what() + "\"");
    throw Refusal(Reason::failed, kSendFailed.in(locale));
  }
}

Login::Outcome AccountService::use_code(Connection& c, const std::string& address, CodePurpose purpose,
                                        const std::string& code, std::string_view client) {
  using store::AccountStore;
  // Runs in the caller's write transaction, so reading, counting and deleting the code are atomic
  // with the login or reset that follows.
  auto stored = AccountStore::code(c, address, purpose);
  if (!stored) return Login::invalid;
  const std::int64_t now = clock_();
  // An expired code is deleted as soon as it is seen.
  if (stored->expires_at <= now) {
    AccountStore::delete_code(c, address, purpose);
    return Login::invalid;
  }
  const std::string_view kind = code_kind(purpose);
  const std::int64_t mine = AccountStore::client_failures(c, kind, address, client).failures;
  // Checked before comparing, so a client past its tries gets invalid even when it sends the right
  // code.
  if (mine >= policy_.code_attempts) return Login::invalid;  // this client's tries are spent
  if (same_hash(stored->hash, code_hash(address, purpose, code))) {
    AccountStore::delete_code(c, address, purpose);  // single use
    AccountStore::clear_client_failures(c, kind, address);
    return Login::ok;
  }
  // A wrong code counts against both this client and the code's total.
  AccountStore::count_client_failure(c, kind, address, client, now);
  const std::int64_t attempts = stored->attempts + 1;
  // Example with the defaults of 5 and 20: the 20th wrong try across all clients deletes the code.
  // A single client's 5th wrong try returns invalid, but the code stays usable for other clients.
  if (attempts >= policy_.code_attempts_total) {
    AccountStore::delete_code(c, address, purpose);
    return Login::invalid;
  }
  AccountStore::count_code_attempt(c, address, purpose, attempts);
  // mine + 1 includes this failure, so a client with 4 earlier failures gets invalid now rather
  // than wrong.
  return mine + 1 >= policy_.code_attempts ? Login::invalid : Login::wrong;
}

Login AccountService::login_with_code(const std::string& email, const std::string& code,
                                      std::string_view client) {
  const std::string address = store::AccountStore::normalise_email(email);
  return db_.write([&](Connection& c) {
    auto outcome = use_code(c, address, CodePurpose::login, code, client);
    if (outcome != Login::ok) return Login{outcome, {}, {}};
    // A customer is created only after a code verifies, so an address gets an account only once it
    // is proven.
    std::int64_t id = store::AccountStore::ensure_customer(c, address);
    return Login{Login::ok, start_session(c, id), address};
  });
}

Login AccountService::reset_password(const std::string& email, const std::string& code,
                                     const std::string& new_password, std::string_view client) {
  using store::AccountStore;
  const std::string address = AccountStore::normalise_email(email);
  // Hashing is slow and needs memory; only spend it when a live code exists.
  if (!accounts_.has_live_code(address, CodePurpose::reset, clock_())) return Login{Login::invalid, {}, {}};
  // Hashed before the transaction opens, so the slow Argon2id work holds no write. A code that
  // expires in between yields invalid, and the hash is discarded.
  const std::string hash = hash_password(new_password);
  return db_.write([&](Connection& c) {
    auto outcome = use_code(c, address, CodePurpose::reset, code, client);
    if (outcome != Login::ok) return Login{outcome, {}, {}};
    std::int64_t id = AccountStore::ensure_customer(c, address);
    AccountStore::set_password_hash(c, id, hash);
    // Whoever knew the old password loses the sessions it opened.
    AccountStore::end_sessions_of(c, id);
    // The address-wide password lockout is cleared, since whoever reset it has proven the address.
    AccountStore::clear_password_failures(c, address);
    // The new session starts after the others end, so it is the one that remains.
    return Login{Login::ok, start_session(c, id), address};
  });
}

Login::Outcome AccountService::verify_password_counted(const std::string& address,
                                                       const std::optional<std::string>& hash,
                                                       const std::string& password, std::string_view client) {
  using store::AccountStore;
  const std::int64_t now = clock_();
  // The per-client failures are read in a read transaction of their own, separate from the writes
  // that count them later.
  auto mine =
      db_.read([&](Connection& c) { return AccountStore::client_failures(c, "password", address, client); });
  // Back-off with the defaults of 3 free failures and a 2 s first delay: the 3rd failure waits 2
  // s, the 4th 4 s and the 5th 8 s. From the 12th failure on, 2000 << 9 = 1,024,000 ms exceeds the
  // 900,000 ms cap. Doublings stop at 30, so the shift stays within 64 bits.
  if (mine.failures >= policy_.password_free_failures) {
    const int doublings =
        static_cast<int>(std::min<std::int64_t>(mine.failures - policy_.password_free_failures, 30));
    const std::int64_t delay =
        std::min(policy_.password_first_delay_ms << doublings, policy_.password_longest_delay_ms);
    // The delay is measured from this client's last failure, and the call is refused before the
    // password is checked at all.
    if (now < mine.last_at + delay)
      throw Refusal(
          Reason::too_many_requests,
          kTooSoon.in(shop::Locale::zh, {{"sec", std::to_string(ceil_seconds(mine.last_at + delay - now))}}));
  }
  // Address-wide backstop across all clients: reaching the failure count locks the address until
  // the pause has run from the window's start.
  auto failures = accounts_.password_failures(address);
  if (failures && failures->failures >= policy_.password_failures &&
      now < failures->window_start + policy_.password_pause_ms)
    return Login::locked;

  // Without a stored hash, the decoy is still verified and its result discarded. An unknown
  // address and a wrong password therefore take similar time and both end as wrong.
  bool matches =
      hash ? password_matches(*hash, password) : (password_matches(decoy_password_hash(), password), false);
  // Success clears both the address-wide counter and this client's counter in one write.
  if (matches) {
    db_.write([&](Connection& c) {
      AccountStore::clear_password_failures(c, address);
      AccountStore::clear_client_failures(c, "password", address, client);
    });
  } else {
    // A window opens with the first failure and closes a pause later.
    accounts_.count_password_failure(address, now, policy_.password_pause_ms);
    db_.write(
        [&](Connection& c) { AccountStore::count_client_failure(c, "password", address, client, now); });
  }
  return matches ? Login::ok : Login::wrong;
}

Login AccountService::login_with_password(const std::string& email, const std::string& password,
                                          std::string_view client) {
  const std::string address = store::AccountStore::normalise_email(email);
  auto account = accounts_.password_by_email(address);
  // A missing account and an account without a password both pass nullopt here.
  auto outcome = verify_password_counted(address, account ? account->hash : std::nullopt, password, client);
  if (outcome != Login::ok) return Login{outcome, {}, {}};
  // account is non-null here, because ok needs a stored hash; the decoy branch always yields
  // false.
  return Login{Login::ok, create_session(account->customer_id), address};
}

Login::Outcome AccountService::check_password(std::int64_t customer_id, const std::string& password) {
  auto account = accounts_.password_by_id(customer_id);
  if (!account) return Login::wrong;
  // Every signed-in check uses the same fixed client name, so all password checks for one account
  // while signed in share one back-off counter.
  return verify_password_counted(account->email, account->hash, password, "signed-in");
}

void AccountService::set_password(std::int64_t customer_id, const std::string& password) {
  // Hashed before the write opens, so the slow hash holds no transaction.
  const std::string hash = hash_password(password);
  db_.write([&](Connection& c) { store::AccountStore::set_password_hash(c, customer_id, hash); });
}

Login AccountService::code_login(const std::string& email, const std::string& code, std::string_view client) {
  return answered(login_with_code(email, code, client), kWrongCode);
}

Login AccountService::code_reset(const std::string& email, const std::string& code,
                                 const std::string& new_password, std::string_view client) {
  return answered(reset_password(email, code, new_password, client), kWrongCode);
}

Login AccountService::password_login(const std::string& email, const std::string& password,
                                     std::string_view client) {
  return answered(login_with_password(email, password, client), kWrongPassword);
}

void AccountService::change_password(const shop::Customer& customer, const std::string& new_password,
                                     const std::string& current_password) {
  // A customer without a password sets one without further proof. With one, the current password
  // is required, and its failures are counted like login failures.
  if (customer.has_password) {
    if (current_password.empty()) throw Refusal(Reason::invalid, kCurrentPasswordMissing);
    auto outcome = check_password(customer.id, current_password);
    // verify_password_counted may already have thrown too_many_requests for a client still in its
    // back-off; locked here is the address-wide pause.
    if (outcome == Login::locked) throw Refusal(Reason::too_many_requests, kPasswordLocked);
    if (outcome != Login::ok) throw Refusal(Reason::unauthorized, kCurrentPasswordWrong);
  }
  set_password(customer.id, new_password);
}

// ------------------------------------------------------------------- wallet --

std::int64_t AccountService::recharge_cents(std::optional<double> dollars) {
  // !(*dollars > 0) also rejects NaN, which compares false with everything.
  if (!dollars || !(*dollars > 0)) throw Refusal(Reason::invalid, kAmountInvalid);
  // Checked in doubles before conversion, so a huge or infinite amount never reaches exact_cents.
  // Exactly $10000.00 is allowed.
  if (*dollars * 100 > static_cast<double>(kRechargeMaxCents))
    throw Refusal(Reason::invalid, kAmountTooLarge);
  auto cents = shop::exact_cents(*dollars);
  // A nullopt from exact_cents is reported as too many decimals.
  if (!cents) throw Refusal(Reason::invalid, kAmountDecimals);
  if (*cents < 1) throw Refusal(Reason::invalid, kAmountInvalid);
  return *cents;
}

OpenedRecharge AccountService::open_recharge(const shop::Customer& customer, std::int64_t cents,
                                             std::optional<shop::PaymentMethod> method,
                                             const std::string& pay_currency) {
  using shop::PaymentMethod;
  // An empty optional compares unequal to both methods, so a missing method is refused here and
  // *method always has a value below.
  if (method != PaymentMethod::wechat && method != PaymentMethod::crypto)
    throw Refusal(Reason::invalid, kPayMethodUnknown);
  const bool crypto = method == PaymentMethod::crypto;
  // Only crypto needs a pay currency; for WeChat Pay, pay_currency is not used.
  if (crypto && pay_currency.empty()) throw Refusal(Reason::invalid, kCurrencyMissing);
  payments::PaymentProvider* provider = providers_.of(*method);
  // A null provider means that method is not configured.
  if (!provider) throw Refusal(Reason::invalid, kPayMethodUnavailable);

  const std::int64_t now = clock_();
  payments::PaymentRequest request;
  request.description = "余额充值 $" + shop::decimal_text(cents);
  request.now = now;
  request.expires_at = now + kRechargePaymentWindowMs;
  std::optional<std::int64_t> yuan;
  if (crypto) {
    request.currency = "USD";
    request.amount_cents = cents;
    request.pay_currency = pay_currency;
  } else {
    // The yuan amount comes from the settings' exchange rate and is returned for display. The
    // crypto path quotes dollars and leaves it empty.
    yuan = shop::yuan_cents(cents, settings_.exchange_rate());
    request.currency = "CNY";
    request.amount_cents = *yuan;
  }
  // The id comes first, since the payment names it. Time first, so ids sort
  // by creation; random digits keep them unguessable.
  store::Recharge recharge{
      "", customer.id, cents, *method, crypto ? std::optional(pay_currency) : std::nullopt, false, now};
  // Keeps drawing new random digits until insert_recharge accepts the id, for example after a
  // clash within the same millisecond.
  do recharge.order_id = "R" + std::to_string(now) + random_digits(6);
  while (!accounts_.insert_recharge(recharge));
  // The order id becomes the payment's reference, the value settle_recharge later receives.
  request.reference = recharge.order_id;
  // When the provider fails, the recharge row is dropped again, so no order remains without a
  // payment. PaymentError text becomes the customer's message, and any other exception is rethrown
  // unchanged.
  try {
    return OpenedRecharge{recharge.order_id, *method, provider->create_payment(request), yuan};
  } catch (const payments::PaymentError& e) {
    accounts_.drop_recharge(recharge.order_id);
    throw Refusal(Reason::invalid, e.what());
  } catch (...) {
    accounts_.drop_recharge(recharge.order_id);
    throw;
  }
}

store::Recharge AccountService::own_recharge(const shop::Customer& customer,
                                             const std::string& order_id) const {
  auto recharge = accounts_.recharge(order_id);
  // Another customer's id reads exactly like a missing one.
  if (!recharge || recharge->customer_id != customer.id) throw Refusal(Reason::not_found, kRechargeUnknown);
  return *recharge;
}

bool AccountService::recharge_credited(const shop::Customer& customer, const std::string& order_id) {
  return own_recharge(customer, order_id).credited;
}

bool AccountService::settle_recharge_now(const shop::Customer& customer, const std::string& order_id) {
  store::Recharge recharge = own_recharge(customer, order_id);
  if (recharge.credited) return true;
  // Only crypto recharges are polled. WeChat Pay, a missing crypto provider or an unpaid order
  // return false, leaving the credit to the provider's confirmation.
  if (recharge.method != shop::PaymentMethod::crypto || !providers_.crypto ||
      !providers_.crypto->is_paid(order_id))
    return false;
  // already_settled also counts as credited, for example when a confirmation lands between the two
  // checks.
  return settle_recharge(order_id) != payments::Settlement::unknown;
}

std::optional<payments::Settlement> AccountService::settle_recharge(const std::string& reference) {
  // A reference that is not shaped like a recharge id returns nullopt without touching the store.
  if (!is_recharge_id(reference)) return std::nullopt;
  // The store performs the credit with the current time; its outcome decides whether this call
  // credited the wallet or found it already credited.
  switch (accounts_.settle_recharge(reference, clock_())) {
    case store::SettleOutcome::settled:
      return payments::Settlement::settled;
    case store::SettleOutcome::already_settled:
      return payments::Settlement::already_settled;
    case store::SettleOutcome::unknown:
      break;
  }
  return payments::Settlement::unknown;
}

store::LedgerPage AccountService::ledger(std::int64_t customer_id, int limit,
                                         std::optional<std::int64_t> before_id) const {
  return accounts_.ledger(customer_id, limit, before_id);
}

}  // namespace morvik::accounts
