/*
 * Defines the account procedures directly over AccountStore, the mail transport and the recharge
 * payment providers. Session-bound procedures first call signed_in_customer on the raw input, then
 * read their fields with an InputReader. Mailed codes are issued, sent and withdrawn again if the
 * mail fails. Outcomes from the store are mapped to RpcErrors, whose texts follow the call's
 * locale only when a code is requested and are Chinese otherwise. A recharge is validated to whole
 * cents and a known method, its row is created, and then the provider's payment is opened; the row
 * is dropped again if the provider fails.
 */
#include "procedures/account_procedures.hpp"

#include <cmath>
#include <string>

#include "rpc/input_reader.hpp"
#include "rpc/rpc_error.hpp"
#include "util/log.hpp"

namespace morvik::procedures {

using rpc::ErrorCode;
using rpc::RpcError;
using store::AccountStore;
using store::CodeIssue;
using store::CodePurpose;
using store::Login;
using structured::Value;

namespace {

constexpr std::size_t kEmailMax = 254;
constexpr std::size_t kPasswordMin = 8;
constexpr std::size_t kPasswordMax = 128;
// Equals $10,000.00 in cents, the limit the too-large message states.
constexpr std::int64_t kRechargeMaxCents = 10'000'00;
// Limit is read within 1 and this value.
constexpr int kLedgerPageMax = 100;
// A recharge's payment is quoted for this long; a payment confirmed later
// still credits the wallet, since the money has arrived.
constexpr std::int64_t kRechargePaymentWindowMs = 20 * 60 * 1000;

// ------------------------------------------------------------------ texts --
// Calls that carry a locale answer in it; all others in Chinese.

enum class Locale { zh, en, ja, ko };

// Comparing the optional with a string is false when it is empty, so a missing or unknown locale
// falls through to Chinese.
Locale locale_of(const std::optional<std::string>& name) {
  if (name == "en") return Locale::en;
  if (name == "ja") return Locale::ja;
  if (name == "ko") return Locale::ko;
  return Locale::zh;
}

// One text per supported locale, chosen by in(); any locale without its own case gets the Chinese
// text.
struct Localised {
  const char* zh;
  const char* en;
  const char* ja;
  const char* ko;
  std::string in(Locale locale) const {
    switch (locale) {
      case Locale::en:
        return en;
      case Locale::ja:
        return ja;
      case Locale::ko:
        return ko;
      default:
        return zh;
    }
  }
};

// Replaces only the first occurrence of the placeholder, and returns the text unchanged when it is
// absent. For example, "wait {sec} s" with "{sec}" and "30" becomes "wait 30 s".
std::string with(std::string text, std::string_view name, const std::string& value) {
  auto at = text.find(name);
  if (at != std::string::npos) text.replace(at, name.size(), value);
  return text;
}

const Localised kInvalidEmail{"邮箱格式不正确", "Please enter a valid email address",
                              "メールアドレスの形式が正しくありません", "이메일 형식이 올바르지 않습니다"};
// The {sec} placeholder is filled by send_code with the store's wait_seconds.
const Localised kTooSoon{"请求过于频繁，请 {sec} 秒后再试",
                         "Please wait {sec} s before asking for another code",
                         "{sec} 秒後にもう一度お試しください", "{sec}초 후에 다시 시도해 주세요"};
const Localised kTooBusy{"当前请求过多，请稍后再试", "Too many requests right now, please try again shortly",
                         "リクエストが集中しています。しばらくしてからお試しください",
                         "요청이 너무 많습니다. 잠시 후 다시 시도해 주세요"};
const Localised kSendFailed{"验证码发送失败，请稍后再试",
                            "The code could not be sent, please try again later",
                            "確認コードを送信できませんでした。しばらくしてからお試しください",
                            "인증 코드를 보내지 못했습니다. 잠시 후 다시 시도해 주세요"};

const Localised kLoginSubject{"云栈铺登录验证码", "Your Zentro login code", "ソラバコ ログイン確認コード",
                              "하늘창고 로그인 인증 코드"};
// The {code} placeholder is filled with the issued code before sending.
const Localised kLoginText{
    "你的登录验证码是 {code}，10 分钟内有效，仅可使用一次。\n如果不是你本人操作，请忽略这封邮件。",
    "Your login code is {code}. It is valid for 10 minutes and works once.\n"
    "If you did not ask for it, you can ignore this mail.",
    "ログイン確認コードは {code} です。有効期限は 10 分で、1 回のみ使用できます。\n"
    "お心当たりのない場合は、このメールを破棄してください。",
    "로그인 인증 코드는 {code}입니다. 10분 동안 유효하며 한 번만 사용할 수 있습니다.\n"
    "본인이 요청하지 않았다면 이 메일을 무시하세요."};
const Localised kResetSubject{"云栈铺重置密码验证码", "Your Zentro password reset code",
                              "ソラバコ パスワード再設定コード", "하늘창고 비밀번호 재설정 코드"};
const Localised kResetText{
    "你正在重置登录密码，验证码是 {code}，10 "
    "分钟内有效，仅可使用一次。\n如果不是你本人操作，请忽略这封邮件。",
    "Your code to reset your password is {code}. It is valid for 10 minutes and works once.\n"
    "If you did not ask for it, you can ignore this mail.",
    "パスワード再設定の確認コードは {code} です。有効期限は 10 分で、1 回のみ使用できます。\n"
    "お心当たりのない場合は、このメールを破棄してください。",
    "비밀번호 재설정 인증 코드는 {code}입니다. 10분 동안 유효하며 한 번만 사용할 수 있습니다.\n"
    "본인이 요청하지 않았다면 이 메일을 무시하세요."};

// Without a locale in the call.
constexpr const char* kNotSignedIn = "请先登录";
constexpr const char* kSessionEnded = "登录已失效，请重新登录";
// Used by loginWithPassword, which carries no locale.
constexpr const char* kInvalidEmailZh = "邮箱格式不正确";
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
constexpr const char* kCursorInvalid = "分页参数无效";

// ---------------------------------------------------------------- helpers --

std::string valid_email(const rpc::InputReader& in, Locale locale) {
  // Normalised first, so validity is judged on the same form the store keys accounts by.
  std::string email = AccountStore::normalise_email(in.text("email", kEmailMax + 16));
  if (!AccountStore::is_valid_email(email)) throw RpcError(ErrorCode::BadRequest, kInvalidEmail.in(locale));
  return email;
}

// Length is counted in code points, not bytes: eight CJK characters take 24 bytes in UTF-8 yet
// count as 8 and pass. An absent field becomes empty and is refused as too short.
std::string new_password(const rpc::InputReader& in, std::string_view name) {
  auto password = in.optional_text(name, 4096).value_or("");
  std::size_t length = rpc::count_code_points(password);
  if (length < kPasswordMin) throw RpcError(ErrorCode::BadRequest, kPasswordTooShort);
  if (length > kPasswordMax) throw RpcError(ErrorCode::BadRequest, kPasswordTooLong);
  return password;
}

Value login_json(const Login& login) {
  // Only ok returns a value. Wrong gives the wrong-code text, locked answers with too many
  // requests, and every other outcome reads as an invalid or expired code.
  switch (login.outcome) {
    case Login::ok:
      return Value::object({{"token", login.token}, {"email", login.email}});
    case Login::wrong:
      throw RpcError(ErrorCode::Unauthorized, kWrongCode);
    case Login::locked:
      throw RpcError(ErrorCode::TooManyRequests, kPasswordLocked);
    default:
      throw RpcError(ErrorCode::Unauthorized, kInvalidCode);
  }
}

// Converts cents to dollars as a double: 1999 becomes 19.99.
double dollars(std::int64_t cents) {
  return static_cast<double>(cents) / 100.0;
}

// A code by mail; the code is taken back when the mail cannot go out, so the
// buyer may ask again at once.
Value send_code(store::Stores& stores, mail::MailTransport& mail, const rpc::Call& call,
                CodePurpose purpose) {
  rpc::InputReader in(call.json());
  // This locale is used for every message below, errors included.
  Locale locale = locale_of(in.optional_text("locale", 8));
  std::string email = valid_email(in, locale);
  // The store may refuse before any mail is sent: too_soon carries the seconds still to wait, and
  // too_busy carries none.
  CodeIssue issue = stores.accounts.issue_code(email, purpose, call.client);
  if (issue.outcome == CodeIssue::too_soon)
    throw RpcError(ErrorCode::TooManyRequests,
                   with(kTooSoon.in(locale), "{sec}", std::to_string(issue.wait_seconds)));
  if (issue.outcome == CodeIssue::too_busy) throw RpcError(ErrorCode::TooManyRequests, kTooBusy.in(locale));
  const Localised& subject = purpose == CodePurpose::login ? kLoginSubject : kResetSubject;
  const Localised& text = purpose == CodePurpose::login ? kLoginText : kResetText;
  try {
    mail.send(store::Mail{email, subject.in(locale), with(text.in(locale), "{code}", issue.code),
                          stores.accounts.now()});
  } catch (const std::exception& e) {
    stores.accounts.withdraw_code(email, purpose);
    // The transport's reason goes only to the log, while the caller gets the generic localised
    // failure.
    log::error("mail.failure", std::string("reason=\"") + e.what() + "\"");
    throw RpcError(ErrorCode::InternalServerError, kSendFailed.in(locale));
  }
  // Echoes the normalised address, which may differ from what was typed.
  return Value::object({{"email", email}});
}

// Accepts a digit string or an integer; a missing or null cursor means the first page, and any
// other JSON type turns into empty text and is refused. At most 18 digits keeps std::stoll below
// its 64-bit limit. A negative integer dumps as "-5" and fails the digit check.
std::optional<std::int64_t> read_cursor(const nlohmann::json& input) {
  auto it = input.find("cursor");
  if (it == input.end() || it->is_null()) return std::nullopt;
  std::string text = it->is_string() ? it->get<std::string>() : it->is_number_integer() ? it->dump() : "";
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    throw RpcError(ErrorCode::BadRequest, kCursorInvalid);
  return std::stoll(text);
}

Value ledger_entry_json(const store::LedgerEntry& entry) {
  Value out = Value::object({
      {"id", entry.id},
      {"type", entry.type},
      {"delta", dollars(entry.delta_cents)},
      {"balanceAfter", dollars(entry.balance_after_cents)},
      {"createdAt", Value::date(entry.created_at)},
  });
  if (entry.memo) out.set("memo", *entry.memo);
  return out;
}

// Opens the provider's payment for a new recharge. WeChat Pay collects yuan
// at the shop's exchange rate; the crypto provider quotes the dollars.
Value open_recharge_payment(store::Stores& stores, const RechargeProviders& providers,
                            std::int64_t customer_id, std::int64_t cents, const std::string& method,
                            const std::string& pay_currency) {
  // The caller has already limited method to these two values, so every other value here means the
  // WeChat provider.
  const bool crypto = method == "nowpayments";
  payments::PaymentProvider* provider = crypto ? providers.crypto : providers.wechat;
  // A provider that is not configured is null and answers as unavailable.
  if (!provider) throw RpcError(ErrorCode::BadRequest, kPayMethodUnavailable);

  std::int64_t now = stores.accounts.now();
  payments::PaymentRequest request;
  // Builds a two-decimal dollar text from cents: 1205 gives "12" "." "0" "5", that is $12.05, and
  // 1250 gives $12.50.
  request.description = "余额充值 $" + std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                        std::to_string(cents % 100);
  request.now = now;
  request.expires_at = now + kRechargePaymentWindowMs;
  std::int64_t cny_cents = 0;
  if (crypto) {
    request.currency = "USD";
    request.amount_cents = cents;
    request.pay_currency = pay_currency;
  } else {
    double rate = stores.settings.get_number(store::setting::kExchangeRate, 6.7);
    // A NaN rate also fails rate > 0, so anything not positive falls back to 6.7.
    if (!(rate > 0)) rate = 6.7;
    // Dollar cents times the rate, rounded to whole yuan cents: 1000 cents at 6.7 is 6700.
    cny_cents = std::llround(static_cast<double>(cents) * rate);
    request.currency = "CNY";
    request.amount_cents = cny_cents;
  }
  // The id comes first, since the payment names it.
  auto recharge = stores.accounts.create_recharge(customer_id, cents, method,
                                                  crypto ? std::optional(pay_currency) : std::nullopt);
  request.reference = recharge.order_id;
  payments::PaymentData payment;
  try {
    payment = provider->create_payment(request);
  } catch (const payments::PaymentError& e) {
    // A provider refusal drops the row and passes the provider's message to the caller as a bad
    // request. Any other exception also drops the row and is rethrown unchanged.
    stores.accounts.drop_recharge(recharge.order_id);
    throw RpcError(ErrorCode::BadRequest, e.what());
  } catch (...) {
    stores.accounts.drop_recharge(recharge.order_id);
    throw;
  }
  nlohmann::json out = payment.to_json();
  out["order_id"] = recharge.order_id;
  out["pay_method"] = method;
  // The yuan figure is sent in yuan units, converted with the same cents-to-units helper.
  if (!crypto) out["amount_cny"] = dollars(cny_cents);
  return Value(out);
}

}  // namespace

// ------------------------------------------------------------------ shared --

store::Customer signed_in_customer(store::AccountStore& accounts, const nlohmann::json& input) {
  // For non-object input the iterator is never used, because the first test in the next condition
  // already throws.
  auto it = input.is_object() ? input.find("sessionToken") : input.end();
  if (!input.is_object() || it == input.end() || !it->is_string() ||
      it->get_ref<const std::string&>().empty())
    throw RpcError(ErrorCode::Unauthorized, kNotSignedIn);
  auto customer = accounts.customer_by_token(it->get<std::string>());
  // A token that names no session reads as an ended session rather than as not signed in.
  if (!customer) throw RpcError(ErrorCode::Unauthorized, kSessionEnded);
  return *customer;
}

// Refuses non-finite, non-positive or too-large amounts, then requires the amount to sit within
// 1e-6 of a whole number of cents. With a $10,000.00 cap, 10000.01 gives 1000001 cents, which is
// over 1000000 and refused as too large.
std::int64_t wallet_cents(double amount, std::int64_t max_cents) {
  if (!std::isfinite(amount) || amount <= 0) throw RpcError(ErrorCode::BadRequest, kAmountInvalid);
  if (amount * 100 > static_cast<double>(max_cents)) throw RpcError(ErrorCode::BadRequest, kAmountTooLarge);
  // Dollars arrive as binary fractions: 19.99 × 100 is 1998.9999..., so
  // "at most two decimals" means close to a whole number of cents.
  double cents = amount * 100;
  double whole = std::round(cents);
  if (std::fabs(cents - whole) > 1e-6) throw RpcError(ErrorCode::BadRequest, kAmountDecimals);
  // This catches tiny amounts that pass the decimals test: 0.000000001 gives 1e-7 cents, which
  // rounds to 0 within 1e-6 and is refused here.
  if (whole < 1) throw RpcError(ErrorCode::BadRequest, kAmountInvalid);
  return static_cast<std::int64_t>(whole);
}

// --------------------------------------------------------------- procedures --

void add_account_procedures(rpc::ProcedureRegistry& registry, store::Stores& stores,
                            mail::MailTransport& mail, RechargeProviders providers) {
  auto& accounts = stores.accounts;

  registry.query("account.me", [&accounts](const rpc::Call& call) {
    auto customer = signed_in_customer(accounts, call.json());
    return Value::object({{"email", customer.email},
                          {"balance", dollars(customer.balance_cents)},
                          {"hasPassword", customer.has_password}});
  });

  // Needs no session, so logging out twice is not an error.
  registry.mutation("account.logout", [&accounts](const rpc::Call& call) {
    rpc::InputReader in(call.json());
    if (auto token = in.optional_text("sessionToken", 256)) accounts.end_session(*token);
    return Value::object({{"ok", true}});
  });

  registry.mutation("account.requestLoginCode", [&stores, &mail](const rpc::Call& call) {
    return send_code(stores, mail, call, CodePurpose::login);
  });

  registry.mutation("account.requestPasswordReset", [&stores, &mail](const rpc::Call& call) {
    // Sent whether or not the address has an account: the code proves the
    // address, and the answer never tells who is registered.
    return send_code(stores, mail, call, CodePurpose::reset);
  });

  registry.mutation("account.verifyLoginCode", [&accounts](const rpc::Call& call) {
    rpc::InputReader in(call.json());
    // No locale is read here, so the email error is in Chinese.
    std::string email = valid_email(in, Locale::zh);
    std::string code = in.text("code", 16);
    return login_json(accounts.login_with_code(email, code));
  });

  registry.mutation("account.resetPassword", [&accounts](const rpc::Call& call) {
    rpc::InputReader in(call.json());
    std::string email = valid_email(in, Locale::zh);
    std::string code = in.text("code", 16);
    std::string password = new_password(in, "newPassword");
    return login_json(accounts.reset_password(email, code, password));
  });

  registry.mutation("account.loginWithPassword", [&accounts](const rpc::Call& call) {
    rpc::InputReader in(call.json());
    std::string email = AccountStore::normalise_email(in.text("email", kEmailMax + 16));
    std::string password = in.text("password", 4096);
    // The email is checked only after both fields are read, so a missing password field is refused
    // first.
    if (!AccountStore::is_valid_email(email)) throw RpcError(ErrorCode::BadRequest, kInvalidEmailZh);
    Login login = accounts.login_with_password(email, password);
    // A wrong password is mapped here, before login_json, so the caller never sees the wrong-code
    // text for it.
    if (login.outcome == Login::wrong) throw RpcError(ErrorCode::Unauthorized, kWrongPassword);
    return login_json(login);
  });

  registry.mutation("account.setPassword", [&accounts](const rpc::Call& call) {
    auto input = call.json();
    auto customer = signed_in_customer(accounts, input);
    rpc::InputReader in(input);
    std::string password = new_password(in, "newPassword");
    // A customer without a password sets one directly, while one who has a password must give the
    // current one. Too many wrong tries answer as locked.
    if (customer.has_password) {
      auto current = in.optional_text("currentPassword", 4096).value_or("");
      if (current.empty()) throw RpcError(ErrorCode::BadRequest, kCurrentPasswordMissing);
      auto outcome = accounts.check_password(customer.id, current);
      if (outcome == Login::locked) throw RpcError(ErrorCode::TooManyRequests, kPasswordLocked);
      if (outcome != Login::ok) throw RpcError(ErrorCode::Unauthorized, kCurrentPasswordWrong);
    }
    accounts.set_password(customer.id, password);
    return Value::object({{"ok", true}});
  });

  // Stores are captured by reference and the providers by value, as the copy taken at
  // registration.
  registry.mutation("account.createRecharge", [&stores, providers](const rpc::Call& call) {
    auto input = call.json();
    auto customer = signed_in_customer(stores.accounts, input);
    rpc::InputReader in(input);
    // An absent amount is refused before wallet_cents runs.
    auto amount = in.optional_number("amountUsd", -1e15, 1e15);
    if (!amount) throw RpcError(ErrorCode::BadRequest, kAmountInvalid);
    std::int64_t cents = wallet_cents(*amount, kRechargeMaxCents);
    std::string method = in.text("payMethod", 32);
    if (method != "weixin" && method != "nowpayments")
      throw RpcError(ErrorCode::BadRequest, kPayMethodUnknown);
    std::string currency;
    // A pay currency is required only for the crypto provider; WeChat Pay ignores the field.
    if (method == "nowpayments") {
      currency = in.optional_text("payCurrency", 32).value_or("");
      if (currency.empty()) throw RpcError(ErrorCode::BadRequest, kCurrencyMissing);
    }
    return open_recharge_payment(stores, providers, customer.id, cents, method, currency);
  });

  registry.query("account.rechargeStatus", [&accounts](const rpc::Call& call) {
    auto input = call.json();
    auto customer = signed_in_customer(accounts, input);
    rpc::InputReader in(input);
    auto recharge = accounts.recharge(in.text("orderId", 64));
    // Someone else's recharge reads as unknown, so ids cannot be probed.
    if (!recharge || recharge->customer_id != customer.id)
      throw RpcError(ErrorCode::NotFound, kRechargeUnknown);
    // Status is 1 once the wallet has been credited, otherwise 0.
    return Value::object({{"status", recharge->credited ? 1 : 0}});
  });

  registry.query("account.ledger", [&accounts](const rpc::Call& call) {
    auto input = call.json();
    auto customer = signed_in_customer(accounts, input);
    rpc::InputReader in(input);
    auto limit = in.integer("limit", 1, kLedgerPageMax);
    // The cursor is read from the raw input through read_cursor rather than through the
    // InputReader.
    auto page = accounts.ledger(customer.id, static_cast<int>(limit), read_cursor(input));
    Value items = Value::array();
    for (const auto& entry : page.entries) items.push(ledger_entry_json(entry));
    Value out = Value::object({{"items", items}});
    // The cursor sent back is the id the store reports for the next page to continue below.
    if (page.next_before_id) out.set("nextCursor", std::to_string(*page.next_before_id));
    return out;
  });
}

}  // namespace morvik::procedures
