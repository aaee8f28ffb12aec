// Customer accounts and the wallet: the account procedures over a real SQLite
// file, with the store's clock moved by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "accounts/account_service.hpp"
#include "harness/temp_dir.hpp"
#include "mail/mail_transport.hpp"
#include "orders/order_service.hpp"
#include "payments/sandbox_providers.hpp"
#include "procedures/procedures.hpp"
#include "rpc/rpc_error.hpp"
#include "store/database.hpp"
#include "store/schema.hpp"
#include "store/stores.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;
using accounts::AccountService;
using nlohmann::json;
using rpc::ErrorCode;
using store::AccountStore;
using store::Connection;

// In milliseconds, the unit of the store's clock and of every policy value advanced below.
constexpr std::int64_t kMinute = 60 * 1000;

// Builds the account stack over a SQLite file in a temporary directory, with sandbox payment
// providers and an outbox in place of real mail. The account procedures go into a local registry
// that the tests call directly.
class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test opens a fresh database file with all migrations applied.
    db_ = std::make_unique<store::Database>(dir_.file(), store::migrations());
    stores_ = std::make_unique<store::Stores>(*db_);
    mail_ = std::make_unique<mail::OutboxTransport>(stores_->mail);
    // The sandbox crypto provider reads the configured currencies from the settings store through
    // this callback.
    crypto_ = std::make_unique<payments::SandboxCryptoPay>(
        [this] { return payments::configured_crypto_currencies(stores_->settings); });
    accounts_ = std::make_unique<AccountService>(*db_, stores_->accounts, stores_->settings, *mail_,
                                                 payments::Providers{&wechat_, crypto_.get()});
    // The service reads time only through now_, so tests move it with advance instead of sleeping.
    accounts().set_clock([this] { return now_.load(); });
    mailer_ = std::make_unique<mail::Mailer>(*db_);
    // The order service gets no payment providers; add_account_procedures needs it.
    orders_ = std::make_unique<orders::OrderService>(*db_, *stores_, *mailer_, payments::Providers{}, nullptr,
                                                     orders::OrderSettings{});
    // Customer tokens resolve through the account service; staff_ is NoStaff, and the staff side
    // of the gate sees only that.
    gate_ = std::make_unique<access::Gate>(
        [this](const std::string& token) { return accounts().customer_by_token(token); }, staff_);
    procedures::add_account_procedures(registry_, *accounts_, *orders_, stores_->idempotency);
  }
  // Releases the services before the stores and the database they use.
  void TearDown() override {
    orders_.reset();
    mailer_.reset();
    accounts_.reset();
    stores_.reset();
    db_.reset();
  }

  AccountService& accounts() { return *accounts_; }
  AccountStore& account_rows() { return stores_->accounts; }
  void advance(std::int64_t ms) { now_ += ms; }

  // From the client address `client`.
  json call(std::string_view path, const json& input, std::string_view client = "10.0.0.1") {
    // An unknown path throws logic_error, so a misspelled procedure fails the test instead of
    // looking like a refused call.
    const rpc::Procedure* procedure = registry_.find(path);
    if (!procedure) throw std::logic_error("no procedure " + std::string(path));
    structured::Value value(input);
    // The authorization header is empty, so the session token has to travel in the input.
    return rpc::run_call(*procedure, path, value, *gate_, {}, client).to_json();
  }

  // The failure's code and message; fails the test when the call succeeds.
  std::pair<ErrorCode, std::string> failure(std::string_view path, const json& input,
                                            std::string_view client = "10.0.0.1") {
    try {
      call(path, input, client);
    } catch (const rpc::RpcError& e) {
      return {e.code(), std::string(e.message())};
    }
    ADD_FAILURE() << path << " succeeded with " << input.dump();
    return {ErrorCode::InternalServerError, ""};
  }

  // Takes the first mail listed for the address and the first standalone run of six digits in its
  // text; no mail or no match gives an empty string.
  std::string mailed_code(const std::string& email) {
    auto mails = stores_->mail.sent_to(email);
    if (mails.empty()) return "";
    std::smatch match;
    return std::regex_search(mails.front().text, match, std::regex(R"(\b\d{6}\b)")) ? match.str() : "";
  }

  // Asks in English through the given procedure and reads the code back from the outbox.
  std::string request_code(const std::string& email, std::string_view path = "account.requestLoginCode") {
    call(path, {{"email", email}, {"locale", "en"}});
    return mailed_code(email);
  }

  std::string login(const std::string& email) {
    advance(kMinute);  // clear of the per-address request limit
    std::string code = request_code(email);
    return call("account.verifyLoginCode", {{"email", email}, {"code", code}})["token"];
  }

  // Dereferenced unchecked, so the token must belong to a live session.
  std::int64_t customer_id(const std::string& token) { return accounts().customer_by_token(token)->id; }

  // An unpaid WeChat recharge of the customer; its order id.
  std::string create_recharge(std::int64_t id, std::int64_t cents) {
    // Opens the recharge on the service directly, without going through a procedure.
    return accounts()
        .open_recharge(*account_rows().customer_by_id(id), cents, shop::PaymentMethod::wechat, "")
        .order_id;
  }

  test::TempDir dir_;
  std::unique_ptr<store::Database> db_;
  std::unique_ptr<store::Stores> stores_;
  std::unique_ptr<mail::OutboxTransport> mail_;
  payments::SandboxWechatPay wechat_;
  std::unique_ptr<payments::SandboxCryptoPay> crypto_;
  std::unique_ptr<AccountService> accounts_;
  std::unique_ptr<mail::Mailer> mailer_;
  std::unique_ptr<orders::OrderService> orders_;
  access::NoStaff staff_;
  std::unique_ptr<access::Gate> gate_;
  rpc::ProcedureRegistry registry_;
  // Start time in ms since the epoch; atomic because the clock callback can be read from the
  // threads of the concurrent tests.
  std::atomic<std::int64_t> now_{1'700'000'000'000};
};

TEST_F(AccountsTest, CodeLoginRegistersTheAddressAndCodesWorkOnce) {
  // The address comes back trimmed and lowercased, and asking for a code creates no customer row;
  // verifying it does.
  auto sent = call("account.requestLoginCode", {{"email", "  Buyer@Example.com "}, {"locale", "zh"}});
  EXPECT_EQ(sent["email"], "buyer@example.com");
  std::string code = mailed_code("buyer@example.com");
  ASSERT_EQ(code.size(), 6u);
  EXPECT_FALSE(account_rows().customer_by_email("buyer@example.com"));

  auto result = call("account.verifyLoginCode", {{"email", "buyer@example.com"}, {"code", code}});
  EXPECT_EQ(result["email"], "buyer@example.com");
  std::string token = result["token"];
  EXPECT_EQ(token.size(), 64u);
  // A fresh account has a zero balance and no password.
  EXPECT_EQ(call("account.me", {{"sessionToken", token}}),
            json({{"email", "buyer@example.com"}, {"balance", 0.0}, {"hasPassword", false}}));

  // Used once, the same code is gone.
  auto [status, message] =
      failure("account.verifyLoginCode", {{"email", "buyer@example.com"}, {"code", code}});
  EXPECT_EQ(status, ErrorCode::Unauthorized);
  EXPECT_EQ(message, "验证码无效或已过期，请重新获取");
}

TEST_F(AccountsTest, CodesExpireAfterTenMinutesAndDieAfterFiveWrongAttempts) {
  const std::string email = "a@example.com";
  std::string code = request_code(email);
  // Advancing by exactly the lifetime already expires the code.
  advance(accounts::LoginPolicy{}.code_lifetime_ms);
  EXPECT_EQ(failure("account.verifyLoginCode", {{"email", email}, {"code", code}}).first,
            ErrorCode::Unauthorized);

  advance(kMinute);
  code = request_code(email);
  // A guess that surely differs from the real code.
  std::string wrong = code == "000000" ? "000001" : "000000";
  for (int attempt = 1; attempt <= accounts::LoginPolicy{}.code_attempts; ++attempt) {
    auto [status, message] = failure("account.verifyLoginCode", {{"email", email}, {"code", wrong}});
    // The last allowed wrong attempt also discards the code, so its message switches to the
    // expired one and the right code is refused afterwards.
    EXPECT_EQ(message, attempt < accounts::LoginPolicy{}.code_attempts ? "验证码错误，请重新输入"
                                                                       : "验证码无效或已过期，请重新获取");
  }
  EXPECT_EQ(failure("account.verifyLoginCode", {{"email", email}, {"code", code}}).first,
            ErrorCode::Unauthorized);

  // A login code proves nothing for a password reset, and a new code replaces the old.
  advance(kMinute);
  std::string first = request_code(email);
  advance(kMinute);
  std::string second = request_code(email);
  // Two random codes can coincide, and then the old-code check would prove nothing.
  if (first != second) {
    EXPECT_EQ(failure("account.verifyLoginCode", {{"email", email}, {"code", first}}).first,
              ErrorCode::Unauthorized);
  }
  // A login code offered to a reset is refused, and that refusal doesn't spend it: it still logs
  // in just after.
  EXPECT_EQ(
      failure("account.resetPassword", {{"email", email}, {"code", second}, {"newPassword", "long enough"}})
          .first,
      ErrorCode::Unauthorized);
  EXPECT_TRUE(call("account.verifyLoginCode", {{"email", email}, {"code", second}}).contains("token"));
}

TEST_F(AccountsTest, CodeRequestsAreLimitedPerAddressAndOverall) {
  request_code("a@example.com");
  // The uppercase address is normalized and counts against the same per-address limit.
  auto [status, message] =
      failure("account.requestLoginCode", {{"email", "A@example.com"}, {"locale", "en"}});
  EXPECT_EQ(status, ErrorCode::TooManyRequests);
  EXPECT_EQ(message, "Please wait 60 s before asking for another code");
  // A reset code counts against the same address.
  EXPECT_EQ(failure("account.requestPasswordReset", {{"email", "a@example.com"}, {"locale", "zh"}}).second,
            "请求过于频繁，请 60 秒后再试");
  advance(kMinute);
  request_code("a@example.com");
  EXPECT_EQ(stores_->mail.sent_to("a@example.com").size(), 2u);

  // With the overall cap lowered to 3 per minute, the three requests after the advance fill it,
  // and a fourth address is refused until the next minute.
  accounts().policy().code_requests_per_minute = 3;
  advance(kMinute);
  request_code("b@example.com");
  request_code("c@example.com");
  request_code("d@example.com");
  EXPECT_EQ(failure("account.requestLoginCode", {{"email", "e@example.com"}, {"locale", "ja"}}).second,
            "リクエストが集中しています。しばらくしてからお試しください");
  advance(kMinute);
  EXPECT_EQ(request_code("e@example.com").size(), 6u);

  // A malformed address gets its error in the locale the request named.
  EXPECT_EQ(
      failure("account.requestLoginCode", {{"email", "no-at-sign.example.com"}, {"locale", "ko"}}).second,
      "이메일 형식이 올바르지 않습니다");
}

TEST_F(AccountsTest, OneClientCannotAskForCodesWithoutEnd) {
  // With a per-client cap of 2, a third request from one client is too_busy even for a new
  // address, while another client gets a code for that same address.
  accounts().policy().code_requests_per_client_minute = 2;
  using accounts::CodeIssue;
  using accounts::CodePurpose;
  EXPECT_EQ(accounts().issue_code("a@example.com", CodePurpose::login, "10.0.0.1").outcome,
            CodeIssue::issued);
  EXPECT_EQ(accounts().issue_code("b@example.com", CodePurpose::login, "10.0.0.1").outcome,
            CodeIssue::issued);
  EXPECT_EQ(accounts().issue_code("c@example.com", CodePurpose::login, "10.0.0.1").outcome,
            CodeIssue::too_busy);
  // Another client is not held up by the first one.
  EXPECT_EQ(accounts().issue_code("c@example.com", CodePurpose::login, "10.0.0.2").outcome,
            CodeIssue::issued);
  advance(kMinute);
  // A minute later the first client is served again.
  EXPECT_EQ(accounts().issue_code("d@example.com", CodePurpose::login, "10.0.0.1").outcome,
            CodeIssue::issued);
}

// A copied database alone cannot test the million codes against the stored
// hash: it is keyed with the service's key file, which the database does not hold.
TEST_F(AccountsTest, CodesAreStoredUnderAKeyedHash) {
  // A fixed key replaces the service's key for this test.
  const store::SecretBox key(store::SecretBox::Key{7, 7, 7});
  accounts().use_code_key(key);
  std::string code = request_code("k@example.com");
  std::string stored = db_->read([](store::Connection& c) {
    return store::AccountStore::code(c, "k@example.com", accounts::CodePurpose::login)->hash;
  });
  // The hashed text joins purpose, address and code with line breaks under the label "login-code";
  // a different key gives a different hash.
  const std::string text = "login\nk@example.com\n" + code;
  EXPECT_EQ(stored, key.keyed_hash("login-code", text));
  EXPECT_NE(stored, store::SecretBox(store::SecretBox::Key{8}).keyed_hash("login-code", text));
  EXPECT_TRUE(
      call("account.verifyLoginCode", {{"email", "k@example.com"}, {"code", code}}).contains("token"));
}

TEST_F(AccountsTest, SessionTokensAreStoredOnlyAsHashes) {
  std::string token = login("a@example.com");
  // The stores are dropped before the database, then every file left in the directory is searched
  // for the raw token.
  stores_.reset();
  db_.reset();  // closing checkpoints the journal into the file
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().find(token), std::string::npos) << entry.path();
  }
}

TEST_F(AccountsTest, LogoutAndIdleTimeEndTheSession) {
  accounts().policy().session_idle_ms = 60 * kMinute;
  std::string token = login("a@example.com");
  // Each login advances a minute, so other is opened one minute after token.
  std::string other = login("a@example.com");

  // At the second check, token was last used 58 minutes before and is still inside the hour of
  // idle time. other has sat unused for well over 60 minutes and is refused.
  advance(58 * kMinute);
  EXPECT_TRUE(call("account.me", {{"sessionToken", token}}).contains("email"));  // use moves the expiry
  advance(58 * kMinute);
  EXPECT_TRUE(call("account.me", {{"sessionToken", token}}).contains("email"));
  EXPECT_EQ(failure("account.me", {{"sessionToken", other}}).second, "登录已失效，请重新登录");

  // After logout the token is refused, a call without a token gets the log-in-first message, and
  // an unknown 64-character token is refused on another procedure too.
  call("account.logout", {{"sessionToken", token}});
  EXPECT_EQ(failure("account.me", {{"sessionToken", token}}).first, ErrorCode::Unauthorized);
  EXPECT_EQ(failure("account.me", json::object()).second, "请先登录");
  EXPECT_EQ(failure("account.ledger", {{"sessionToken", std::string(64, 'a')}, {"limit", 20}}).first,
            ErrorCode::Unauthorized);
}

TEST_F(AccountsTest, PasswordsSetChangeLoginAndReset) {
  std::string token = login("a@example.com");
  // The minimum is eight characters; "short" has five.
  EXPECT_EQ(failure("account.setPassword", {{"sessionToken", token}, {"newPassword", "short"}}).second,
            "密码至少 8 位");
  call("account.setPassword", {{"sessionToken", token}, {"newPassword", "first secret"}});
  EXPECT_EQ(call("account.me", {{"sessionToken", token}})["hasPassword"], true);

  // Changing needs the current password.
  EXPECT_EQ(
      failure("account.setPassword", {{"sessionToken", token}, {"newPassword", "second secret"}}).second,
      "请输入当前密码");
  // A wrong current password gets its own message, distinct from a missing one.
  EXPECT_EQ(
      failure("account.setPassword",
              {{"sessionToken", token}, {"newPassword", "second secret"}, {"currentPassword", "wrong one"}})
          .second,
      "当前密码不正确");
  call("account.setPassword",
       {{"sessionToken", token}, {"newPassword", "second secret"}, {"currentPassword", "first secret"}});

  // Password login normalizes the address as code login does.
  auto result =
      call("account.loginWithPassword", {{"email", "A@Example.com"}, {"password", "second secret"}});
  EXPECT_EQ(result["email"], "a@example.com");
  // Unknown address, wrong password and an account without a password read alike.
  login("nopassword@example.com");
  for (auto [email, password] : {std::pair{"a@example.com", "first secret"},
                                 {"nobody@example.com", "second secret"},
                                 {"nopassword@example.com", "anything at all"}}) {
    auto [status, message] = failure("account.loginWithPassword", {{"email", email}, {"password", password}});
    EXPECT_EQ(status, ErrorCode::Unauthorized);
    EXPECT_EQ(message, "邮箱或密码错误");
  }

  // A reset proves the address by code, sets the password and ends older sessions.
  advance(kMinute);
  std::string code = request_code("a@example.com", "account.requestPasswordReset");
  auto reset = call("account.resetPassword",
                    {{"email", "a@example.com"}, {"code", code}, {"newPassword", "third secret"}});
  // The reset ends the session opened before it, while the token it returns works.
  EXPECT_EQ(failure("account.me", {{"sessionToken", token}}).first, ErrorCode::Unauthorized);
  EXPECT_TRUE(call("account.me", {{"sessionToken", reset["token"]}}).contains("email"));
  EXPECT_TRUE(call("account.loginWithPassword", {{"email", "a@example.com"}, {"password", "third secret"}})
                  .contains("token"));
}

// Failures count per account and client: the client that keeps guessing
// waits longer each time, the owner elsewhere logs in at once; only failures
// from very many clients together pause the address.
TEST_F(AccountsTest, WrongGuessesSlowTheGuesserNotTheOwner) {
  std::string token = login("a@example.com");
  call("account.setPassword", {{"sessionToken", token}, {"newPassword", "right secret"}});
  const json wrong = {{"email", "a@example.com"}, {"password", "a guess"}};
  const json right = {{"email", "a@example.com"}, {"password", "right secret"}};
  // The default policy, whose delays the steps and waits below depend on.
  const auto policy = accounts::LoginPolicy{};
  struct Step {
    std::int64_t wait_ms;
    ErrorCode expected;
  };
  // Three free failures, then 2 s, 4 s, 8 s ... between tries.
  const Step steps[] = {{0, ErrorCode::Unauthorized},       {0, ErrorCode::Unauthorized},
                        {0, ErrorCode::Unauthorized},       {0, ErrorCode::TooManyRequests},
                        {1999, ErrorCode::TooManyRequests}, {1, ErrorCode::Unauthorized},
                        {3999, ErrorCode::TooManyRequests}, {1, ErrorCode::Unauthorized},
                        {8000, ErrorCode::Unauthorized}};
  // Traced: the first three failures are answered at once. The fourth try is refused at 0 and at
  // 1999 ms and let in at 2000 ms, where it fails; the next try needs 4000 ms more, and the sixth
  // failure comes after 8000 ms. A refused try doesn't restart the wait, which counts from the
  // last failure.
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    advance(steps[i].wait_ms);
    EXPECT_EQ(failure("account.loginWithPassword", wrong, "203.0.113.9").first, steps[i].expected)
        << "step " << i;
  }
  // Another client with the right password gets in at once.
  EXPECT_TRUE(call("account.loginWithPassword", right, "198.51.100.1").contains("token"))
      << "the owner elsewhere";
  EXPECT_EQ(failure("account.loginWithPassword", right, "203.0.113.9").first, ErrorCode::TooManyRequests)
      << "the guesser still waits, even with the right password";
  // Waiting the policy's longest delay clears the guesser's wait.
  advance(policy.password_longest_delay_ms);
  EXPECT_TRUE(call("account.loginWithPassword", right, "203.0.113.9").contains("token"));

  // A stranger's wrong codes do not spend the owner's code.
  advance(kMinute);
  std::string code = request_code("a@example.com");
  std::string guess = code == "000000" ? "000001" : "000000";
  // The guesser's wrong codes spend only that client's attempts. The right code then fails for the
  // guesser but logs in from another client.
  for (int i = 1; i <= policy.code_attempts; ++i)
    EXPECT_EQ(failure("account.verifyLoginCode", {{"email", "a@example.com"}, {"code", guess}}, "203.0.113.9")
                  .second,
              i < policy.code_attempts ? "验证码错误，请重新输入" : "验证码无效或已过期，请重新获取");
  EXPECT_EQ(
      failure("account.verifyLoginCode", {{"email", "a@example.com"}, {"code", code}}, "203.0.113.9").first,
      ErrorCode::Unauthorized)
      << "the guesser's tries are spent";
  EXPECT_TRUE(call("account.verifyLoginCode", {{"email", "a@example.com"}, {"code", code}}, "198.51.100.1")
                  .contains("token"));

  // Many people behind one proxy each get their code.
  advance(kMinute);
  // All ten requests from one client in the same minute must succeed under the default policy.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(
        call("account.requestLoginCode",
             {{"email", "p" + std::to_string(i) + "@example.com"}, {"locale", "en"}}, "192.0.2.1")["email"],
        "p" + std::to_string(i) + "@example.com");
}

TEST_F(AccountsTest, RepeatedPasswordFailuresFromManyClientsPauseTheAddress) {
  std::string token = login("a@example.com");
  call("account.setPassword", {{"sessionToken", token}, {"newPassword", "right secret"}});
  // Each failure comes from its own client: i/250 and i%250 give a distinct pair of last parts for
  // each i (i=251 gives 1 and 1), so only the per-address count can trip.
  for (int i = 0; i < accounts::LoginPolicy{}.password_failures; ++i)
    failure("account.loginWithPassword",
            {{"email", "a@example.com"}, {"password", "guess " + std::to_string(i)}},
            "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
  // Once the failures reach the policy's count, even the right password from the default client is
  // refused until the pause has passed.
  EXPECT_EQ(
      failure("account.loginWithPassword", {{"email", "a@example.com"}, {"password", "right secret"}}).first,
      ErrorCode::TooManyRequests);
  advance(accounts::LoginPolicy{}.password_pause_ms);
  EXPECT_TRUE(call("account.loginWithPassword", {{"email", "a@example.com"}, {"password", "right secret"}})
                  .contains("token"));
}

TEST_F(AccountsTest, RechargeAmountsAreCheckedAndStoredInCents) {
  std::string token = login("a@example.com");
  // 10.001 has three decimals and 10000.01 is one cent over the cap. The string "10" is refused
  // too, but its message isn't checked, so only numeric amounts are compared against the expected
  // text.
  for (auto [amount, message] : {std::pair{json(0), "请输入有效的充值金额"},
                                 {json(-5), "请输入有效的充值金额"},
                                 {json(10.001), "金额最多保留两位小数"},
                                 {json(10000.01), "单笔金额不能超过 $10000.00"},
                                 {json("10"), "请输入有效的充值金额"}}) {
    try {
      call("account.createRecharge",
           {{"sessionToken", token}, {"amountUsd", amount}, {"payMethod", "weixin"}});
      ADD_FAILURE() << amount.dump() << " was accepted";
    } catch (const rpc::RpcError& e) {
      EXPECT_EQ(e.code(), ErrorCode::BadRequest) << amount.dump();
      if (amount.is_number()) {
        EXPECT_EQ(e.message(), message) << amount.dump();
      }
    }
  }
  // An "alipay" pay method is refused as a bad request.
  EXPECT_EQ(
      failure("account.createRecharge", {{"sessionToken", token}, {"amountUsd", 10}, {"payMethod", "alipay"}})
          .first,
      ErrorCode::BadRequest);

  auto recharge = call("account.createRecharge",
                       {{"sessionToken", token}, {"amountUsd", 19.99}, {"payMethod", "weixin"}});
  std::string order_id = recharge["order_id"];
  EXPECT_TRUE(accounts::is_recharge_id(order_id));
  EXPECT_EQ(recharge["pay_method"], "weixin");
  EXPECT_DOUBLE_EQ(recharge["amount_cny"].get<double>(), 133.93);  // 19.99 × 6.7
  EXPECT_FALSE(recharge["qrcode_url"].get<std::string>().empty());
  EXPECT_FALSE(recharge["pay_url"].get<std::string>().empty());
  // 19.99 dollars is stored as 1999 cents.
  EXPECT_EQ(account_rows().recharge(order_id)->amount_cents, 1999);

  auto status = [&] {
    return call("account.rechargeStatus", {{"sessionToken", token}, {"orderId", order_id}});
  };
  // Status 0 while unpaid, 1 once settled.
  EXPECT_EQ(status()["status"], 0);
  // A second settle reports already_settled without crediting again, and an unknown number reports
  // unknown.
  EXPECT_EQ(accounts().settle_recharge(order_id), payments::Settlement::settled);
  EXPECT_EQ(accounts().settle_recharge(order_id), payments::Settlement::already_settled);
  EXPECT_EQ(accounts().settle_recharge("R123"), payments::Settlement::unknown);
  EXPECT_EQ(status()["status"], 1);
  EXPECT_EQ(call("account.me", {{"sessionToken", token}})["balance"], 19.99);

  auto crypto = call("account.createRecharge", {{"sessionToken", token},
                                                {"amountUsd", 50},
                                                {"payMethod", "nowpayments"},
                                                {"payCurrency", "usdttrc20"}});
  EXPECT_EQ(crypto["pay_method"], "nowpayments");
  EXPECT_EQ(crypto["pay_currency"], "usdttrc20");
  EXPECT_FALSE(crypto["pay_address"].get<std::string>().empty());
  EXPECT_EQ(account_rows().recharge(crypto["order_id"])->amount_cents, 5000);
  // A currency the provider refuses leaves no recharge behind.
  EXPECT_EQ(
      failure(
          "account.createRecharge",
          {{"sessionToken", token}, {"amountUsd", 50}, {"payMethod", "nowpayments"}, {"payCurrency", "nope"}})
          .first,
      ErrorCode::BadRequest);
  // Two rows: the WeChat recharge and the accepted crypto one; the refused currency wrote none.
  EXPECT_EQ(db_->read([&](Connection& c) {
    auto stmt = c.prepare("SELECT COUNT(*) FROM recharges");
    stmt.step();
    return stmt.integer(0);
  }),
            2);
}

TEST_F(AccountsTest, ConcurrentSettlementsCreditEachRechargeOnce) {
  std::string token = login("a@example.com");
  std::int64_t id = customer_id(token);
  std::vector<std::string> ids;
  // 1000 + 2550 + 1 cents sum to the 3551 expected below.
  for (int cents : {1000, 2550, 1}) ids.push_back(create_recharge(id, cents));

  std::atomic<int> settled{0};
  std::vector<std::thread> threads;
  // Eight threads try every recharge five times, 120 settles in all, yet exactly three must report
  // settled and the ledger must hold three entries.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 5; ++round)
        for (const auto& order_id : ids)
          if (accounts().settle_recharge(order_id) == payments::Settlement::settled) ++settled;
    });
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(settled.load(), 3);
  EXPECT_EQ(account_rows().customer_by_id(id)->balance_cents, 3551);
  EXPECT_EQ(account_rows().ledger(id, 100, std::nullopt).entries.size(), 3u);
}

TEST_F(AccountsTest, ConcurrentDebitsAndCreditsKeepTheLedgerEqualToTheBalance) {
  // Creates the customer and its 1000-cent opening credit in one write.
  std::int64_t id = db_->write([](Connection& c) {
    auto customer = AccountStore::ensure_customer(c, "a@example.com");
    AccountStore::credit(c, customer, 1000, store::ledger_type::adjust, "opening");
    return customer;
  });
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Seeded per thread so a run repeats exactly; about two in three operations spend between 1
      // and 400 cents.
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 60; ++i) {
        std::int64_t cents = 1 + static_cast<std::int64_t>(random() % 400);
        bool spend = random() % 3 != 0;
        db_->write([&](Connection& c) {
          // A debit that would go below zero returns false and is counted as refused.
          if (!spend)
            AccountStore::credit(c, id, cents, store::ledger_type::refund);
          else if (!AccountStore::debit(c, id, cents, store::ledger_type::purchase, "order"))
            ++refused;
        });
      }
    });
  for (auto& thread : threads) thread.join();

  std::int64_t balance = account_rows().customer_by_id(id)->balance_cents;
  auto entries = account_rows().ledger(id, 1000, std::nullopt).entries;
  std::int64_t running = 0;
  // The ledger comes newest first, so walking it backwards replays it from the opening credit.
  // Each entry's balance_after must equal the running sum and never go negative, and the final sum
  // must equal the stored balance.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    running += it->delta_cents;
    EXPECT_EQ(it->balance_after_cents, running);
    EXPECT_GE(running, 0);
  }
  EXPECT_EQ(running, balance);
  EXPECT_GT(refused.load(), 0);  // the spending outran the income, so the floor was reached
}

TEST_F(AccountsTest, ACustomerSeesOnlyTheirOwnLedgerAndRecharges) {
  std::string alice = login("alice@example.com");
  std::string bob = login("bob@example.com");
  const std::int64_t alice_id = customer_id(alice), bob_id = customer_id(bob);
  // Alice gets 25 credits of 1 to 25 cents, 325 cents in all; Bob gets three, of 100, 200 and 300.
  db_->write([&](Connection& c) {
    for (int i = 1; i <= 25; ++i) {
      AccountStore::credit(c, alice_id, i, store::ledger_type::adjust);
      if (i <= 3) AccountStore::credit(c, bob_id, 100 * i, store::ledger_type::adjust);
    }
  });

  auto first = call("account.ledger", {{"sessionToken", alice}, {"limit", 20}});
  ASSERT_EQ(first["items"].size(), 20u);
  // Newest first: the top entry is the 25-cent credit, whose balanceAfter is the 3.25 total.
  EXPECT_EQ(first["items"][0]["delta"], 0.25);
  EXPECT_EQ(first["items"][0]["balanceAfter"], 3.25);
  auto second =
      call("account.ledger", {{"sessionToken", alice}, {"limit", 20}, {"cursor", first["nextCursor"]}});
  // 25 entries at 20 per page leave 5 for the second page, which has no further cursor.
  EXPECT_EQ(second["items"].size(), 5u);
  EXPECT_FALSE(second.contains("nextCursor"));

  // Alice's cursor in Bob's hands still pages only Bob's entries.
  auto bobs = call("account.ledger", {{"sessionToken", bob}, {"limit", 20}, {"cursor", first["nextCursor"]}});
  ASSERT_EQ(bobs["items"].size(), 3u);
  // Bob's deltas are all at least 1.00, so none of Alice's cent-sized entries appear.
  for (const auto& item : bobs["items"]) EXPECT_GE(item["delta"].get<double>(), 1.0);
  // A cursor not in the expected form is a bad request.
  EXPECT_EQ(failure("account.ledger", {{"sessionToken", bob}, {"limit", 20}, {"cursor", "1 OR 1=1"}}).first,
            ErrorCode::BadRequest);

  auto recharge =
      call("account.createRecharge", {{"sessionToken", alice}, {"amountUsd", 10}, {"payMethod", "weixin"}});
  // Alice's recharge number answers NotFound when Bob asks about it.
  EXPECT_EQ(
      failure("account.rechargeStatus", {{"sessionToken", bob}, {"orderId", recharge["order_id"]}}).first,
      ErrorCode::NotFound);
}

}  // namespace
}  // namespace morvik
